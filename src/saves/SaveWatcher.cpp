#include "runtime/VivoZizEzererevRuntime.h"

#include "platform/fs/FolderWatch.h"
#include "platform/fs/Paths.h"
#include "platform/log/SystemLog.h"
#include "saves/SaveFileName.h"

#include <unistd.h>

#include <cerrno>

namespace vivo {

std::string VivoZizEzererevRuntime::resolveObservedSavePath() const {
    const std::string configured = savePath();
    if (configured.empty()) {
        return std::string();
    }
    // The game core writes its saves into the game folder, which is usually
    // the configured folder's parent: watch that when the saves are there.
    const std::string parent = fs::deletingLastPathComponent(configured);
    const bool parentIsFolder = !parent.empty() && fs::isDirectory(parent);
    if (fs::isDirectory(configured)) {
        if (folderHasSaveFiles(configured) || !parentIsFolder || !folderHasSaveFiles(parent)) {
            return configured;
        }
        systemLog("[VivoZizEzererev][iOS] save-watcher fallback parent path=" + parent);
        return parent;
    }
    if (!parentIsFolder) {
        return configured;
    }
    if (folderHasSaveFiles(parent)) {
        systemLog("[VivoZizEzererev][iOS] save-watcher fallback parent path=" + parent);
    } else {
        systemLog("[VivoZizEzererev][iOS] save-watcher fallback parent (no save files yet) path=" +
                  parent);
    }
    return parent;
}

void VivoZizEzererevRuntime::startSaveWatcherIfNeeded() {
    if (saveDirWatcher_ || savePath().empty()) {
        return;
    }
    observedSavePath_.set(resolveObservedSavePath());
    const std::string observed = observedSavePath();
    if (observed.empty()) {
        return;
    }
    const std::string undecidedParent = undecidedSaveParent();
    if (!fs::isDirectory(observed)) {
        fs::createDirectories(observed); // a failure shows as the open's
    }
    // The baseline: saves already there are not news.
    saveFingerprints_ = snapshotSaveFingerprints();
    saveDirFd_ = fs::openFolderForEvents(observed);
    if (saveDirFd_ < 0) {
        const int openErrno = errno;
        systemLog("[VivoZizEzererev][iOS] save-watcher open failed path=" + observed +
                  " errno=" + std::to_string(openErrno));
        return;
    }
    const int descriptor = saveDirFd_;
    saveDirWatcher_ = watchSaveFolder(descriptor);
    if (!saveDirWatcher_) {
        ::close(descriptor);
        saveDirFd_ = -1;
        return;
    }
    saveWatching_ = true;
    systemLog("[VivoZizEzererev][iOS] save-watcher started path=" + observed +
              " (configured=" + savePath() + ")");
    if (!undecidedParent.empty()) {
        watchUndecidedSaveParent(undecidedParent);
    }
}

std::unique_ptr<fs::FolderWatch> VivoZizEzererevRuntime::watchSaveFolder(int descriptor) {
    const std::weak_ptr<VivoZizEzererevRuntime> weakSelf = weak_from_this();
    return fs::FolderWatch::create(
        descriptor, {[weakSelf] {
                         if (auto self = weakSelf.lock()) {
                             self->scheduleSaveScanWithSource("ios-vnode");
                         }
                     },
                     // Closes only this watch's descriptor, also when the runtime is
                     // gone; a watch started since keeps its own.
                     [weakSelf, descriptor] {
                         ::close(descriptor);
                         if (auto self = weakSelf.lock(); self && self->saveDirFd_ == descriptor) {
                             self->saveDirFd_ = -1;
                         }
                     }});
}

// The parent of the configured folder when both are folders without saves:
// the game core may write its first save into either.
std::string VivoZizEzererevRuntime::undecidedSaveParent() const {
    const std::string configured = savePath();
    const std::string parent = fs::deletingLastPathComponent(configured);
    if (parent.empty() || observedSavePath() != configured || !fs::isDirectory(configured) ||
        !fs::isDirectory(parent) || folderHasSaveFiles(configured) || folderHasSaveFiles(parent)) {
        return std::string();
    }
    return parent;
}

void VivoZizEzererevRuntime::watchUndecidedSaveParent(const std::string& parent) {
    const int descriptor = fs::openFolderForEvents(parent);
    if (descriptor < 0) {
        return; // the configured folder stays watched alone
    }
    undecidedSaveParentWatcher_ = watchSaveFolder(descriptor);
    if (!undecidedSaveParentWatcher_) {
        ::close(descriptor);
        return;
    }
    undecidedSaveParent_ = parent;
    undecidedSaveParentFd_ = descriptor;
}

void VivoZizEzererevRuntime::settleObservedSavePath() {
    if (undecidedSaveParent_.empty() || folderHasSaveFiles(observedSavePath())) {
        dropUndecidedSaveParent();
        return;
    }
    if (!folderHasSaveFiles(undecidedSaveParent_)) {
        return;
    }
    // The first save landed in the parent: watch it alone from now on. It held
    // no save when the watch began, so every save in it is news.
    systemLog("[VivoZizEzererev][iOS] save-watcher fallback parent path=" + undecidedSaveParent_);
    saveDirWatcher_->cancel(); // its cancel handler closes the descriptor
    saveDirWatcher_ = std::move(undecidedSaveParentWatcher_);
    saveDirFd_ = undecidedSaveParentFd_;
    observedSavePath_.set(undecidedSaveParent_);
    saveFingerprints_.clear();
    undecidedSaveParent_.clear();
    undecidedSaveParentFd_ = -1;
}

void VivoZizEzererevRuntime::dropUndecidedSaveParent() {
    if (undecidedSaveParentWatcher_) {
        undecidedSaveParentWatcher_->cancel(); // its cancel handler closes the descriptor
        undecidedSaveParentWatcher_.reset();
    }
    undecidedSaveParent_.clear();
    undecidedSaveParentFd_ = -1;
}

void VivoZizEzererevRuntime::stopSaveWatcher() {
    // What the game wrote just before the stop is still news of this run:
    // changes the watches noticed but have not reported yet, and the scan
    // that they or the core's log asked for, are reported now.
    for (auto* watch : {saveDirWatcher_.get(), undecidedSaveParentWatcher_.get()}) {
        if (watch != nullptr) {
            watch->deliverPending();
        }
    }
    if (saveScanScheduled_) {
        scanSaveDirectoryAndEmitChangesWithSource(pendingSaveScanSource_);
    }
    saveScanScheduled_ = false;
    announcedSave_.reset(); // a later run's scans do not answer for it
    ++saveWatchSession_;
    dropUndecidedSaveParent();
    observedSavePath_.set(std::string());
    if (saveDirWatcher_) {
        saveDirWatcher_->cancel(); // its cancel handler closes the descriptor
        saveDirWatcher_.reset();
        saveWatching_ = false;
    } else if (saveDirFd_ >= 0) {
        ::close(saveDirFd_);
        saveDirFd_ = -1;
    }
    saveFingerprints_.clear();
}

} // namespace vivo
