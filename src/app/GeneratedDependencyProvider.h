#pragma once

#include "app/framework/ScriptDependencyProvider.h"

namespace vivo {

// The lists the build generates for the script runtime: every native module,
// package and app-delegate subscriber the app ships.
class GeneratedDependencyProvider : public ScriptDependencyProvider {
  public:
    std::vector<ScriptPackage> packages() const override;
    std::vector<ScriptFacility> moduleClasses() const override;
    std::vector<std::string> appDelegateSubscribers() const override;
    std::vector<std::string> delegateHandlers() const override { return {}; }
    std::string entitlements() const override { return "{}"; }
};

} // namespace vivo
