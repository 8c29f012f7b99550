#pragma once

#include "runtime/Error.h"

#include <optional>
#include <string>

namespace vivo {

// The host module's methods that can reject.
enum class RejectingMethod { Start, ResumeAfterForeground, RefreshSaveCache };

// What a failed runtime operation becomes for the script layer.
struct VivoZizEzererevRejection {
    std::string code;
    std::string message;
    std::optional<Error> error;

    bool operator==(const VivoZizEzererevRejection&) const = default;
};

// The method's fixed code; the record's message, or the method's fallback
// when the runtime gave none; the record itself when the runtime filled it.
VivoZizEzererevRejection rejectionFor(RejectingMethod method, const Error& error);

} // namespace vivo
