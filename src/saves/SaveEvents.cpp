/*
 * Keeps the save event handler and passes it one record per emitted event; storing and fetching it
 * share one lock.
 */
#include "runtime/VivoZizEzererevRuntime.h"

#include "saves/SaveEventRecord.h"

namespace vivo {

void VivoZizEzererevRuntime::setSaveEventHandler(SaveEventHandler handler) {
    std::lock_guard guard(saveEventHandlerLock_);
    saveEventHandler_ = std::move(handler);
}

void VivoZizEzererevRuntime::emitSaveEventForSlot(const std::string& slot,
                                                  const SaveFingerprint& info,
                                                  const std::optional<std::string>& source) {
    // A copy of its own keeps the callable alive through the call, even if another is stored
    // meanwhile.
    SaveEventHandler handler;
    {
        // Called outside the lock: the handler may replace itself.
        std::lock_guard guard(saveEventHandlerLock_);
        handler = saveEventHandler_;
    }
    // Without a handler the event is dropped, not queued.
    if (!handler) {
        return;
    }
    handler(
        makeSaveEventRecord(slot, info, source.value_or("ios-vnode"), currentTimeMilliseconds()));
}

} // namespace vivo
