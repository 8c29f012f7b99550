#pragma once

#include <string>

namespace vivo::fs {

// Appends one path component with exactly one separator between the parts.
std::string appendPathComponent(const std::string& base, const std::string& component);
std::string lastPathComponent(const std::string& path);
// The path without its last component: "/a/b/" gives "/a", "/a" gives "/",
// "a" gives "".
std::string deletingLastPathComponent(const std::string& path);

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool createDirectories(const std::string& path);

} // namespace vivo::fs
