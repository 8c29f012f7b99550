#pragma once

#include "app/framework/ScriptDependencyProvider.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vivo {

class ScriptBridge;

// Tells the script runtime factory where the script lies, and carries what
// the build includes for the script layer.
class ScriptRuntimeFactoryDelegate {
  public:
    virtual ~ScriptRuntimeFactoryDelegate() = default;

    // The script's URL, or none when there is no script.
    virtual std::optional<std::string> bundleURL() const = 0;
    // The URL the bridge loads its script from.
    virtual std::optional<std::string> sourceURLForBridge(const ScriptBridge& bridge) const = 0;

    void setDependencyProvider(std::shared_ptr<const ScriptDependencyProvider> provider) {
        std::lock_guard guard(lock_);
        dependencyProvider_ = std::move(provider);
    }
    std::shared_ptr<const ScriptDependencyProvider> dependencyProvider() const {
        std::lock_guard guard(lock_);
        return dependencyProvider_;
    }

  private:
    mutable std::mutex lock_;
    std::shared_ptr<const ScriptDependencyProvider> dependencyProvider_;
};

} // namespace vivo
