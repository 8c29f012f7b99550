#pragma once

#include <string>

namespace vivo {

// How a module describes one script-callable method to the bridge.
struct MethodRecord {
    std::string jsName;    // the name the script layer calls
    std::string signature; // argument types and names, for diagnostics and bindings
    bool isSync = false;   // every method here answers through a promise

    bool operator==(const MethodRecord&) const = default;
};

} // namespace vivo
