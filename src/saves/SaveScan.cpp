#include "runtime/VivoZizEzererevRuntime.h"

#include "platform/loop/MainQueue.h"

#include <chrono>
#include <set>

namespace vivo {

namespace {

// Long enough for a burst of folder changes (and the log line that goes with
// them) to settle into one scan.
constexpr std::chrono::milliseconds kSaveScanDelay{120};

} // namespace

SaveFingerprintTable VivoZizEzererevRuntime::snapshotSaveFingerprints() const {
    std::string folder = observedSavePath();
    if (folder.empty()) {
        folder = resolveObservedSavePath();
    }
    return saveFingerprintsIn(folder);
}

void VivoZizEzererevRuntime::scanSaveDirectoryAndEmitChangesWithSource(const std::string& source) {
    settleObservedSavePath();
    SaveFingerprintTable current = snapshotSaveFingerprints();
    std::set<std::string> names;
    for (const auto& [name, fingerprint] : saveFingerprints_) {
        names.insert(name);
    }
    for (const auto& [name, fingerprint] : current) {
        names.insert(name);
    }
    for (const auto& name : names) {
        const auto now = current.find(name);
        if (now == current.end()) {
            continue; // removed: never news
        }
        const auto before = saveFingerprints_.find(name);
        if (before == saveFingerprints_.end() || fingerprintChanged(before->second, now->second)) {
            emitSaveEventForSlot(name, now->second, source);
        }
    }
    saveFingerprints_ = std::move(current);
}

void VivoZizEzererevRuntime::scheduleSaveScanWithSource(const std::string& source) {
    if (saveScanScheduled_) {
        return; // the pending scan covers this trigger and keeps its source
    }
    saveScanScheduled_ = true;
    pendingSaveScanSource_ = source;
    const uint64_t session = saveWatchSession_;
    MainQueue::main().after(kSaveScanDelay, [self = shared_from_this(), session, source] {
        // Once the watcher has stopped the table is empty, and a scan would
        // report every save in the folder as new.
        if (self->saveWatchSession_ != session) {
            return;
        }
        self->saveScanScheduled_ = false;
        self->scanSaveDirectoryAndEmitChangesWithSource(source);
    });
}

} // namespace vivo
