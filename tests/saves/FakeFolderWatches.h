#pragma once

#include "platform/fs/FolderWatch.h"
#include "platform/loop/MainQueue.h"

#include <memory>

namespace vivo::test {

// Installs a folder watch factory whose watches report a change only when
// the test says so, so triggers arrive exactly when a test wants them.
class FakeFolderWatches {
  public:
    FakeFolderWatches() {
        fs::FolderWatch::setFactory([this](int, fs::FolderWatch::Handlers handlers) {
            if (refuse) {
                return std::unique_ptr<fs::FolderWatch>();
            }
            auto watch = std::make_unique<Watch>(std::move(handlers), this);
            current_ = watch.get();
            return std::unique_ptr<fs::FolderWatch>(std::move(watch));
        });
    }
    ~FakeFolderWatches() { fs::FolderWatch::setFactory(nullptr); }
    FakeFolderWatches(const FakeFolderWatches&) = delete;
    FakeFolderWatches& operator=(const FakeFolderWatches&) = delete;

    // Reports a change through the newest watch not yet cancelled; answers
    // whether there was one.
    bool change() {
        if (current_ == nullptr) {
            return false;
        }
        current_->handlers.changed();
        return true;
    }

    bool refuse = false; // the factory makes no watch

  private:
    struct Watch : fs::FolderWatch {
        Watch(Handlers given, FakeFolderWatches* owner)
            : handlers(std::move(given)), owner(owner) {}
        ~Watch() override { cancel(); }
        void cancel() override {
            if (owner == nullptr) {
                return;
            }
            if (owner->current_ == this) {
                owner->current_ = nullptr;
            }
            owner = nullptr;
            // Like the system's: the cancel handler follows on the main loop.
            MainQueue::main().async(handlers.cancelled);
        }
        Handlers handlers;
        FakeFolderWatches* owner;
    };

    Watch* current_ = nullptr;
};

} // namespace vivo::test
