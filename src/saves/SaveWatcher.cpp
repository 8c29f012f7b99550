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
    const std::weak_ptr<VivoZizEzererevRuntime> weakSelf = weak_from_this();
    saveDirWatcher_ = fs::FolderWatch::create(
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
    if (!saveDirWatcher_) {
        ::close(descriptor);
        saveDirFd_ = -1;
        return;
    }
    saveWatching_ = true;
    systemLog("[VivoZizEzererev][iOS] save-watcher started path=" + observed +
              " (configured=" + savePath() + ")");
}

void VivoZizEzererevRuntime::stopSaveWatcher() {
    saveScanScheduled_ = false;
    ++saveWatchSession_;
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
