#pragma once

#include <stdexcept>
#include <string>

namespace vivo::js {

inline constexpr const char* kTooLarge = "E_TOO_LARGE";
inline constexpr const char* kInvalidText = "E_INVALID";

// A value the bridge will not carry although the script may pass it: the
// call rejects with `code` instead of throwing.
class ValueRefused : public std::runtime_error {
  public:
    ValueRefused(std::string code, const std::string& message)
        : std::runtime_error(message), code_(std::move(code)) {}

    const std::string& code() const { return code_; }

  private:
    std::string code_;
};

} // namespace vivo::js
