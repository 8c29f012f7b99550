/*
 * Finds the script to load: a URL carried by the bridge wins, otherwise the shipped resource's
 * path becomes a file URL. If that resource is absent too, the answer is empty.
 */
#include "app/ScriptHostDelegate.h"

#include "app/framework/FileUrl.h"
#include "bridge/ScriptBridge.h"
#include "platform/bundle/AppBundle.h"

namespace vivo {

std::optional<std::string> ScriptHostDelegate::bundleURL() const {
    const auto path =
        AppBundle::current()->pathForResource(kScriptResourceName, kScriptResourceType);
    if (!path) {
        return std::nullopt;
    }
    return fileUrlFromPath(*path);
}

std::optional<std::string>
ScriptHostDelegate::sourceURLForBridge(const ScriptBridge& bridge) const {
    if (auto own = bridge.bundleURL()) {
        return own;
    }
    return bundleURL();
}

} // namespace vivo
