#pragma once

#include <string>

namespace vivo {

// How the script layer sees a method's answer.
enum class MethodKind {
    promise,       // returns a promise settled with the method's answer
    fireAndForget, // returns nothing at once; the call still runs asynchronously
    sync,          // returns the answer directly; the method settles before it returns
};

// How a module describes one script-callable method to the bridge.
struct MethodRecord {
    std::string jsName;    // the name the script layer calls
    std::string signature; // argument types and names, for diagnostics and bindings
    MethodKind kind = MethodKind::promise;

    bool operator==(const MethodRecord&) const = default;
};

} // namespace vivo
