#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vivo {

// The lowercase hex digest of `bytes` with the algorithm named "SHA-1",
// "SHA-256", "SHA-384", "SHA-512" or "MD5"; none for any other name.
std::optional<std::string> hexDigest(std::string_view algorithm, std::string_view bytes);

} // namespace vivo
