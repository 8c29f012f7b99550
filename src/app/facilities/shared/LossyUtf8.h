#pragma once

#include <string>
#include <string_view>

namespace vivo {

// Bytes as text, as a web response's text() reads them: well-formed UTF-8
// stays as it is, and each byte that starts no well-formed sequence (stray
// continuation bytes, overlong forms, surrogates, code points past U+10FFFF,
// a sequence cut short) becomes U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

} // namespace vivo
