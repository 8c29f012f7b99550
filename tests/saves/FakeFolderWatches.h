#pragma once

#include "platform/fs/FolderWatch.h"
#include "platform/loop/MainQueue.h"

#include <memory>
#include <vector>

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
            live_.push_back(watch.get());
            return std::unique_ptr<fs::FolderWatch>(std::move(watch));
        });
    }
    ~FakeFolderWatches() { fs::FolderWatch::setFactory(nullptr); }
    FakeFolderWatches(const FakeFolderWatches&) = delete;
    FakeFolderWatches& operator=(const FakeFolderWatches&) = delete;

    // Reports a change through every watch not yet cancelled; answers
    // whether there was one.
    bool change() {
        const auto watches = live_;
        for (Watch* watch : watches) {
            watch->handlers.changed();
        }
        return !watches.empty();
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
            std::erase(owner->live_, this);
            owner = nullptr;
            // Like the system's: the cancel handler follows on the main loop.
            MainQueue::main().async(handlers.cancelled);
        }
        Handlers handlers;
        FakeFolderWatches* owner;
    };

    std::vector<Watch*> live_;
};

} // namespace vivo::test
