#pragma once

#include "TestCoreControl.h"

#include <dlfcn.h>

#include <sstream>
#include <string>
#include <vector>

namespace vivo::test {

// The full path of a test core variant built beside the suites.
inline std::string testCorePath(const std::string& file = "libvivo_testcore.so") {
    return std::string(VIVO_TESTCORE_DIR) + "/" + file;
}

// Opens a test core variant and binds its control functions: core.reset(),
// core.calls(), ... Whatever the host opens from the same path shares its
// state. Check isOpen() (and error()) before use.
class TestCoreLibrary {
  public:
    explicit TestCoreLibrary(const std::string& file = "libvivo_testcore.so")
        : path_(testCorePath(file)), handle_(dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            const char* text = dlerror();
            error_ = text != nullptr ? text : "dlopen failed";
            return;
        }
#define VIVO_BIND_TESTCORE(name) name = bind<decltype(&testcore_##name)>("testcore_" #name);
        TESTCORE_CONTROL_FUNCTIONS(VIVO_BIND_TESTCORE)
#undef VIVO_BIND_TESTCORE
    }

    ~TestCoreLibrary() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }

    TestCoreLibrary(const TestCoreLibrary&) = delete;
    TestCoreLibrary& operator=(const TestCoreLibrary&) = delete;

    bool isOpen() const {
        return handle_ != nullptr && error_.empty();
    }
    const std::string& error() const {
        return error_;
    }
    const std::string& path() const {
        return path_;
    }
    void* handle() const {
        return handle_;
    }

    // An entry point of the core, for tests that call it directly.
    template <typename Function> Function entry(const char* name) const {
        return reinterpret_cast<Function>(dlsym(handle_, name));
    }

    // The call log split into its entries.
    std::vector<std::string> callList() const {
        std::vector<std::string> entries;
        std::istringstream log(calls());
        for (std::string entry; std::getline(log, entry);) {
            entries.push_back(entry);
        }
        return entries;
    }

#define VIVO_TESTCORE_MEMBER(name) decltype(&testcore_##name) name = nullptr;
    TESTCORE_CONTROL_FUNCTIONS(VIVO_TESTCORE_MEMBER)
#undef VIVO_TESTCORE_MEMBER

  private:
    template <typename Function> Function bind(const char* name) {
        auto function = reinterpret_cast<Function>(dlsym(handle_, name));
        if (function == nullptr && error_.empty()) {
            error_ = std::string("missing ") + name;
        }
        return function;
    }

    std::string path_;
    std::string error_;
    void* handle_;
};

} // namespace vivo::test
