#pragma once

#include <string>
#include <vector>

namespace vivo {

// A native facility offered to the script layer: the module name scripts
// use, and what it does in words (for messages).
struct ScriptFacility {
    std::string moduleName;
    std::string description;

    bool operator==(const ScriptFacility&) const = default;
};

// A package: a named bundle of native code that brings one module.
struct ScriptPackage {
    std::string name;
    ScriptFacility module;
};

// What the build includes for the script layer, as the build generates it:
// the native modules, the packages, and the app-delegate subscribers.
class ScriptDependencyProvider {
  public:
    virtual ~ScriptDependencyProvider() = default;

    virtual std::vector<ScriptPackage> packages() const = 0;
    virtual std::vector<ScriptFacility> moduleClasses() const = 0;
    // Names of registered AppDelegateSubscriber classes, in the order they hear the app.
    virtual std::vector<std::string> appDelegateSubscribers() const = 0;
    // Handlers for the runtime's delegate hooks, by name.
    virtual std::vector<std::string> delegateHandlers() const = 0;
    // The code-signing entitlements the build carries, as JSON text.
    virtual std::string entitlements() const = 0;
};

} // namespace vivo
