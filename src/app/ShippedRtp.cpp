/*
 * Looks for an "rtp" folder in the bundle's resources and publishes its path through the process
 * environment, where later readers of the variable find it.
 */
#include "app/ShippedRtp.h"

#include "platform/env/ProcessEnvironment.h"
#include "platform/fs/Paths.h"

namespace vivo {

namespace {
constexpr const char* kRtpVariable = "RPG_RTP_PATH";
} // namespace

std::optional<std::string> shippedRtpFolder(const AppBundle& bundle) {
    const auto resources = bundle.resourcePath();
    if (!resources) {
        return std::nullopt;
    }
    std::string folder = fs::appendPathComponent(*resources, "rtp");
    // A plain file named "rtp" counts as no package.
    return fs::isDirectory(folder) ? std::optional<std::string>(std::move(folder)) : std::nullopt;
}

void offerShippedRtp(const AppBundle& bundle) {
    const auto current = env::variable(kRtpVariable);
    // A variable set to an empty string counts as unset.
    if (current && !current->empty()) {
        return;
    }
    if (const auto shipped = shippedRtpFolder(bundle)) {
        env::setVariable(kRtpVariable, *shipped);
    }
}

} // namespace vivo
