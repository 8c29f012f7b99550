#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vivo {

// Bytes cross the script bridge as standard base64 text (RFC 4648 alphabet,
// "=" padding).
namespace base64 {

std::string encode(const uint8_t* data, size_t size);
std::string encode(std::string_view bytes);
std::string encode(const std::vector<uint8_t>& bytes);

// The bytes, or none for text that is not base64. ASCII whitespace (line
// breaks of wrapped text) is skipped and missing padding is accepted; any
// other character, a lone trailing character or data after padding is refused.
std::optional<std::vector<uint8_t>> decode(std::string_view text);
// The same, as a byte string.
std::optional<std::string> decodeToString(std::string_view text);

} // namespace base64

} // namespace vivo
