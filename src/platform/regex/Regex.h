#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vivo {

// A PCRE2 pattern, compiled once, UTF mode; inline flags like (?mi) work.
// Classes such as \s and \d are Unicode-aware and every line break (LF, CR,
// CRLF, NEL, LS, PS) ends a line for ^, $ and dot, as on the phone. Invalid
// UTF-8 in a subject never matches. A bad pattern throws
// std::invalid_argument with PCRE2's message; a match that PCRE2 cannot
// finish (a resource limit) is no match, with one log line.
class Regex {
  public:
    explicit Regex(std::string_view pattern);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    bool matches(std::string_view text) const;
    // The first match's capture group `group`, or none without a match. A
    // group that took no part in the match answers "". Asking for a group the
    // pattern does not have throws std::out_of_range.
    std::optional<std::string> firstGroup(std::string_view text, int group = 1) const;

  private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

} // namespace vivo
