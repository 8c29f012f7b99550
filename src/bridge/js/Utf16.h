#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vivo::js {

// The engine keeps text as UTF-16; the bridge's values hold UTF-8. Both
// directions keep embedded NULs; what cannot be encoded (a lone surrogate,
// a malformed byte sequence) becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// The size `utf16` has as UTF-8; none when it holds a lone surrogate, which
// no UTF-8 text can stand for.
std::optional<size_t> utf8SizeOf(std::u16string_view utf16);

} // namespace vivo::js
