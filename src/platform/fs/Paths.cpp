/*
 * Joins and splits paths as plain text without touching the disk, and separately queries or
 * creates folders on it. The queries use stat, so a symbolic link counts as what it leads to.
 */
#include "platform/fs/Paths.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace vivo::fs {

// "a//" and "/b" give "a/b"; an empty base returns the component as it is, leading slashes
// included.
std::string appendPathComponent(const std::string& base, const std::string& component) {
    if (base.empty()) {
        return component;
    }
    std::string joined = base;
    while (joined.size() > 1 && joined.back() == '/') {
        joined.pop_back();
    }
    size_t start = 0;
    while (start < component.size() && component[start] == '/') {
        ++start;
    }
    if (joined != "/") {
        joined += '/';
    }
    joined.append(component, start);
    return joined;
}

std::string lastPathComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const auto slash = trimmed.rfind('/');
    // The root is its own last component; cutting after its slash would give "".
    if (slash == std::string::npos || trimmed == "/") {
        return trimmed;
    }
    return trimmed.substr(slash + 1);
}

std::string deletingLastPathComponent(const std::string& path) {
    auto withoutTrailingSlashes = [](std::string text) {
        while (text.size() > 1 && text.back() == '/') {
            text.pop_back();
        }
        return text;
    };
    const std::string trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/") {
        return trimmed;
    }
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    // Keeping at least one character leaves "/" for "/a"; the second trim turns the "/a/" cut from
    // "/a//b" into "/a".
    return withoutTrailingSlashes(trimmed.substr(0, std::max<size_t>(slash, 1)));
}

bool exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool createDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // The call's own result is false for a folder that already exists, so success is judged by
    // what is there afterwards.
    return !error && isDirectory(path);
}

} // namespace vivo::fs
