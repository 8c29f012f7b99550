#include "runtime/VivoZizEzererevRuntime.h"

#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"
#include "platform/regex/Regex.h"

namespace vivo {

void VivoZizEzererevRuntime::emitSaveEventFromCoreLogIfNeeded() {
    // Runs every display refresh: the comparison keeps the pattern off a text
    // already examined.
    const std::string text = coreLogTail();
    if (text.empty() || text == lastSaveLogLine()) {
        return;
    }
    lastSaveLogLine_.set(text);
    static const Regex savingTo(R"((?i)Saving to\s+(Save\d+\.lsd))");
    if (auto announced = savingTo.firstGroup(text)) {
        announcedSave_ = std::move(announced);
        scheduleSaveScanWithSource("ios-core-log");
    }
}

bool VivoZizEzererevRuntime::refreshSaveCacheWithError(Error*) {
    // Nothing here can fail; the caller waits until the scan is done.
    MainQueue::main().sync([this] {
        if (!running_ || !loaded_ || coreHandle_ == nullptr) {
            return;
        }
        if (core_.easy_refresh_save_from_host) {
            core_.easy_refresh_save_from_host();
            scanSaveDirectoryAndEmitChangesWithSource("ios-host-refresh");
        } else {
            systemLog("[VivoZizEzererev][iOS] refresh symbol missing: EasyRpg_RefreshSaveFromHost");
            scanSaveDirectoryAndEmitChangesWithSource("ios-host-refresh-fallback");
        }
    });
    return true;
}

} // namespace vivo
