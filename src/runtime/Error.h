#pragma once

#include <string>

namespace vivo {

inline constexpr const char* kErrorDomain = "VivoZizEzererev";

// Error record handed back by operations that can fail.
struct Error {
    std::string domain = kErrorDomain;
    int code = 0;
    std::string message;

    bool operator==(const Error&) const = default;
};

// Fills the caller's error place when one was given.
inline void fillError(Error* error, int code, std::string message) {
    if (error != nullptr) {
        *error = Error{kErrorDomain, code, std::move(message)};
    }
}

} // namespace vivo
