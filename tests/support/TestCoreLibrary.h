#pragma once

#include "testcores/TestCoreControl.h"

#include <dlfcn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vivo::test {

// Opens a stand-in core the way the host does, so both share its state, and
// reaches its control functions.
class TestCoreLibrary {
  public:
    explicit TestCoreLibrary(const std::string& variant = "libvivo_testcore.so")
        : path_(std::string(VIVO_TESTCORE_DIR) + "/" + variant) {
        handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            throw std::runtime_error("cannot open " + path_);
        }
        call<void (*)()>("testcore_reset")();
    }
    ~TestCoreLibrary() { ::dlclose(handle_); }
    TestCoreLibrary(const TestCoreLibrary&) = delete;
    TestCoreLibrary& operator=(const TestCoreLibrary&) = delete;

    const std::string& path() const { return path_; }

    template <typename Function> Function call(const char* name) const {
        auto* symbol = ::dlsym(handle_, name);
        if (symbol == nullptr) {
            throw std::runtime_error(std::string("missing ") + name);
        }
        return reinterpret_cast<Function>(symbol);
    }

    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::istringstream log(call<const char* (*)()>("testcore_calls")());
        for (std::string line; std::getline(log, line);) {
            lines.push_back(line);
        }
        return lines;
    }

  private:
    std::string path_;
    void* handle_;
};

} // namespace vivo::test
