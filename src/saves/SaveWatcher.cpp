#include "runtime/VivoZizEzererevRuntime.h"

namespace vivo {

// The folder watch is the save subsystem's; until it lands a run starts and
// stops without one.
void VivoZizEzererevRuntime::startSaveWatcherIfNeeded() {}

void VivoZizEzererevRuntime::stopSaveWatcher() {}

void VivoZizEzererevRuntime::emitSaveEventFromCoreLogIfNeeded() {}

void VivoZizEzererevRuntime::setSaveEventHandler(SaveEventHandler handler) {
    std::lock_guard guard(saveEventHandlerLock_);
    saveEventHandler_ = std::move(handler);
}

} // namespace vivo
