#include "platform/fs/FolderWatch.h"

#include "platform/loop/MainQueue.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <uv.h>

#include <cerrno>
#include <mutex>

namespace vivo::fs {

namespace {

// Entries appearing, vanishing or being renamed; files rewritten in place or
// touched; and the folder itself going away.
constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF;

// inotify on the folder, its descriptor polled by the main loop.
class InotifyFolderWatch final : public FolderWatch {
  public:
    static std::unique_ptr<FolderWatch> make(int descriptor, Handlers handlers) {
        const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notify < 0) {
            return nullptr;
        }
        // Through the descriptor, so the watch lands on the very folder that
        // was opened even if its path has changed since.
        const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(descriptor);
        auto* poll = new Poll{{}, notify, std::move(handlers)};
        if (inotify_add_watch(notify, viaDescriptor.c_str(), kWatchedChanges) < 0 ||
            uv_poll_init(MainQueue::main().loop(), &poll->handle, notify) != 0) {
            ::close(notify);
            delete poll;
            return nullptr;
        }
        poll->handle.data = poll;
        uv_poll_start(&poll->handle, UV_READABLE, readable);
        return std::unique_ptr<FolderWatch>(new InotifyFolderWatch(poll));
    }

    ~InotifyFolderWatch() override { cancel(); }

    void cancel() override {
        if (poll_ == nullptr) {
            return;
        }
        uv_poll_stop(&poll_->handle);
        // libuv wants the polled descriptor open until the handle is closed.
        uv_close(reinterpret_cast<uv_handle_t*>(&poll_->handle), closed);
        poll_ = nullptr;
    }

    void deliverPending() override {
        if (poll_ != nullptr && drain(poll_->notify)) {
            poll_->handlers.changed();
        }
    }

  private:
    struct Poll {
        uv_poll_t handle;
        int notify;
        Handlers handlers;
    };

    explicit InotifyFolderWatch(Poll* poll) : poll_(poll) {}

    static void readable(uv_poll_t* handle, int status, int) {
        if (status < 0) {
            uv_poll_stop(handle); // a broken descriptor would wake the loop forever
            return;
        }
        auto* poll = static_cast<Poll*>(handle->data);
        // Which change it was does not matter: drain them all, report once.
        if (drain(poll->notify)) {
            poll->handlers.changed();
        }
    }

    static void closed(uv_handle_t* handle) {
        auto* poll = static_cast<Poll*>(handle->data);
        ::close(poll->notify);
        auto cancelled = std::move(poll->handlers.cancelled);
        delete poll;
        if (cancelled) {
            cancelled();
        }
    }

    // Reads every change queued on the descriptor; true when there was one.
    static bool drain(int notify) {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (::read(notify, buffer, sizeof buffer) > 0) {
            any = true;
        }
        return any;
    }

    Poll* poll_;
};

std::mutex folderWatchFactoryLock;
FolderWatch::Factory installedFolderWatchFactory;

} // namespace

int openFolderForEvents(const std::string& path) {
    return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::unique_ptr<FolderWatch> FolderWatch::create(int descriptor, Handlers handlers) {
    Factory factory;
    {
        std::lock_guard guard(folderWatchFactoryLock);
        factory = installedFolderWatchFactory;
    }
    if (factory) {
        return factory(descriptor, std::move(handlers));
    }
    return InotifyFolderWatch::make(descriptor, std::move(handlers));
}

void FolderWatch::setFactory(Factory factory) {
    std::lock_guard guard(folderWatchFactoryLock);
    installedFolderWatchFactory = std::move(factory);
}

} // namespace vivo::fs
