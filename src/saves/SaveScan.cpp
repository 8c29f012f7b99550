#include "runtime/VivoZizEzererevRuntime.h"

#include "platform/fs/FolderItems.h"
#include "platform/fs/Paths.h"
#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"
#include "saves/SaveFileName.h"

#include <algorithm>
#include <chrono>
#include <vector>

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
    std::string folder = observedSavePath();
    if (folder.empty()) {
        folder = resolveObservedSavePath();
    }
    std::vector<fs::FolderItem> items;
    if (!folder.empty()) {
        items = fs::folderItemsNamed(folder, isSaveFileName);
    }
    // Most saves are as the table left them: their fingerprints move over
    // as they are, and only new or changed ones are built.
    const std::string folderPrefix = fs::appendPathComponent(folder, "");
    SaveFingerprintTable current;
    std::vector<const std::string*> changed;
    std::vector<SaveFingerprintTable::iterator> kept;
    for (auto& item : items) {
        const auto before = saveFingerprints_.find(item.name);
        const bool isNews = before == saveFingerprints_.end() ||
                            !fingerprintMatches(before->second, item.attributes);
        if (!isNews && fingerprintPathIs(before->second, folderPrefix, item.name)) {
            kept.push_back(before);
            continue;
        }
        SaveFingerprint fingerprint = saveFingerprintOf(folderPrefix + item.name, item.attributes);
        const auto entry = current.emplace(std::move(item.name), std::move(fingerprint)).first;
        if (isNews) {
            changed.push_back(&entry->first);
        }
    }
    // The events go out while the table is still the last scan's, in name
    // order as before; a removed save is never news.
    std::sort(changed.begin(), changed.end(),
              [](const std::string* left, const std::string* right) { return *left < *right; });
    for (const std::string* name : changed) {
        emitSaveEventForSlot(*name, current.at(*name), source);
    }
    for (const auto entry : kept) {
        current.insert(saveFingerprints_.extract(entry));
    }
    saveFingerprints_ = std::move(current);
    reportAnnouncedSaveOutOfSight(folder, !changed.empty());
}

void VivoZizEzererevRuntime::reportAnnouncedSaveOutOfSight(const std::string& folder,
                                                           bool foundNews) {
    if (!announcedSave_) {
        return;
    }
    // A core that writes its saves beside the game rather than into the
    // watched folder would otherwise fail silently: the player saved, and
    // the script heard nothing.
    // A save of that name already in the folder was reported by the watch
    // before the log line came round.
    const bool inSight = foundNews || saveFingerprints_.count(*announcedSave_) != 0;
    if (!inSight) {
        systemLog("[VivoZizEzererev][iOS] core saved " + *announcedSave_ +
                  " but no new or changed save is in path=" + folder);
    }
    announcedSave_.reset();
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
