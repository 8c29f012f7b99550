#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vivo {

// A PCRE2 pattern, compiled once, UTF mode; inline flags like (?mi) work.
class Regex {
  public:
    explicit Regex(std::string_view pattern);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    bool matches(std::string_view text) const;
    // The first match's capture group `group`, or none without a match.
    std::optional<std::string> firstGroup(std::string_view text, int group = 1) const;

  private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

} // namespace vivo
