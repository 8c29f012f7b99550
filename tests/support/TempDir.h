#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace vivo::test {

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir {
  public:
    TempDir() {
        std::string pattern = "/tmp/vivo-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string join(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file (creating its folders) and answers its path.
    std::string write(const std::string& name, const std::string& contents) const {
        const auto full = join(name);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << contents;
        return full;
    }
    std::string mkdir(const std::string& name) const {
        const auto full = join(name);
        std::filesystem::create_directories(full);
        return full;
    }

  private:
    std::string path_;
};

} // namespace vivo::test
