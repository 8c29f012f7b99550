#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vivo {

// Writes 8-bit RGBA pixels (rows of width * 4 bytes) as a PNG file. Answers
// "" on success, else what went wrong.
std::string writeRgbaPng(const std::string& path, uint32_t width, uint32_t height,
                         std::span<const uint8_t> pixels);
// The same into an open descriptor, which stays open.
std::string writeRgbaPng(int fd, uint32_t width, uint32_t height, std::span<const uint8_t> pixels);

} // namespace vivo
