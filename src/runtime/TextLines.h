#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vivo {

// Walks the lines of UTF-8 text without copying them. Every line-break
// character ends one line: LF, VT, FF, CR, U+0085, U+2028 and U+2029. So CR LF
// leaves an empty line between, a text ending in a break has an empty last
// line, and the empty text is one empty line.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // The next line without its break; none after the last line.
    std::optional<std::string_view> next();

  private:
    std::string_view text_;
    size_t pos_ = 0;
    bool done_ = false;
};

// All lines, as LineReader cuts them.
std::vector<std::string> splitLines(std::string_view text);

// Joins the lines with one LF each, nothing after the last.
std::string joinLines(const std::vector<std::string>& lines);

// The text without white space (Unicode space separators and tab) and
// line-break characters at either end.
std::string_view trimmed(std::string_view text);

} // namespace vivo
