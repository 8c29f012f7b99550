/*
 * Wraps the display link factory so that each tick of a link made through it is counted and framed
 * by actions run on the script thread. The constructor installs the wrapper and the destructor
 * removes it, so the schedule must exist before the runtime creates its link. Register actions
 * before refreshes begin, since the maps they fill are read without a lock.
 */
#include "RefreshSchedule.h"

#include "platform/display/DisplayLink.h"
#include "platform/display/UnthrottledDisplayLink.h"
#include "platform/sdl/SdlProcess.h"

#include <condition_variable>

RefreshSchedule::RefreshSchedule(vivo::ScriptThread& script, uint64_t refreshes, bool unthrottled,
                                 std::function<bool()> runEnded)
    : script_(script), refreshes_(refreshes), runEnded_(std::move(runEnded)) {
    vivo::DisplayLink::Factory base =
        unthrottled ? vivo::unthrottledDisplayLinkFactory()
                    : vivo::DisplayLink::Factory(&vivo::DisplayLink::createOnMainLoop);
    vivo::DisplayLink::setFactory(
        [this, base](std::function<void()> tick, vivo::DisplayLink::FrameRateRange range) {
            return base([this, tick = std::move(tick)] { refresh(tick); }, range);
        });
}

RefreshSchedule::~RefreshSchedule() {
    vivo::DisplayLink::setFactory(nullptr);
}

void RefreshSchedule::before(uint64_t refresh, Action action) {
    before_[refresh].push_back(std::move(action));
}

void RefreshSchedule::after(uint64_t refresh, Action action) {
    after_[refresh].push_back(std::move(action));
}

void RefreshSchedule::refresh(const std::function<void()>& tick) {
    // Nothing here reads SDL's events; left alone they would pile up.
    vivo::discardSdlEvents();
    if (finished_ || count_ >= refreshes_) {
        return;
    }
    const uint64_t number = ++count_;
    if (auto found = before_.find(number); found != before_.end()) {
        runOnScriptThread(found->second);
    }
    tick();
    // Once the run has ended, actions due after this refresh are dropped.
    if (runEnded_()) {
        finish();
        return;
    }
    if (auto found = after_.find(number); found != after_.end()) {
        runOnScriptThread(found->second);
    }
    if (number == refreshes_) {
        finish();
    }
}

void RefreshSchedule::finish() {
    // Set before the post, so the woken script thread already finds it true.
    finished_ = true;
    script_.post([] {}); // wakes the script layer waiting for the end
}

void RefreshSchedule::runOnScriptThread(const std::vector<Action>& actions) {
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;
    // Capturing locals by reference works because this call blocks until the task is done.
    script_.post([&] {
        for (const auto& action : actions) {
            action();
        }
        // Notifying under the lock keeps the waiter from returning, and destroying these locals,
        // too early.
        std::lock_guard guard(lock);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock wait(lock);
    doneSignal.wait(wait, [&] { return done; });
}
