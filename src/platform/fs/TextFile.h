#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vivo::fs {

struct ReadResult {
    std::optional<std::string> text; // UTF-8
    std::string error;               // set when text is none
};

std::optional<std::vector<unsigned char>> readBytes(const std::string& path);
// Whole file as UTF-8; fails when missing or not valid UTF-8.
ReadResult readUtf8(const std::string& path);
// Whole file decoded from Windows code page 1252 into UTF-8.
ReadResult readWindows1252(const std::string& path);
bool isValidUtf8(std::string_view bytes);
// Replaces the file only once the new content is complete.
bool writeAtomically(const std::string& path, const std::string& contents);

} // namespace vivo::fs
