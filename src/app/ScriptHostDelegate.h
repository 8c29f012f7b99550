#pragma once

#include "app/framework/ScriptRuntimeFactoryDelegate.h"

namespace vivo {

// Tells the script runtime where the app's script lies: always the resource
// "main" of type "jsbundle" that ships in the app's resources.
class ScriptHostDelegate : public ScriptRuntimeFactoryDelegate {
  public:
    static constexpr const char* kScriptResourceName = "main";
    static constexpr const char* kScriptResourceType = "jsbundle";

    std::optional<std::string> bundleURL() const override;
    // The bridge's own bundle URL when it carries one, else the script's.
    std::optional<std::string> sourceURLForBridge(const ScriptBridge& bridge) const override;
};

} // namespace vivo
