/*
 * Writes and reads whole files as unaltered bytes and lists folders, throwing when a file cannot
 * be opened.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace vivo::test {

inline void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since the stream is then already in a failed state.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

inline std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // An empty file gives an empty string; only an unopenable one throws.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names of the entries directly inside a folder.
inline std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    // The iteration order is unspecified, so sort before comparing with a fixed list.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

} // namespace vivo::test
