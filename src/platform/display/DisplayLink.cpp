/*
 * Calls a tick function again and again on the main loop, using a one-shot libuv timer that is
 * armed anew at each firing. RefreshDeadline sets the wait and decides whether input may bring the
 * next tick forward. An installed factory takes the place of this loop-driven link in
 * DisplayLink::create.
 */
#include "platform/display/DisplayLink.h"

#include "platform/display/RefreshDeadline.h"
#include "platform/loop/MainQueue.h"

#include <uv.h>

#include <mutex>

namespace vivo {

namespace {

// A display clock on the main loop, paced by deadlines on libuv's clock.
class LoopDisplayLink final : public DisplayLink {
  public:
    // libuv timers are not thread-safe, so the link must be made, used and destroyed on the main
    // loop's thread.
    LoopDisplayLink(std::function<void()> tick, FrameRateRange range)
        : clock_(new Clock{
              {},
              std::move(tick),
              RefreshDeadline(RefreshDeadline::periodFor(range.preferred), uv_hrtime())}) {
        uv_timer_init(MainQueue::main().loop(), &clock_->timer);
        clock_->timer.data = clock_;
        schedule(clock_);
    }

    ~LoopDisplayLink() override { invalidate(); }

    void inputArrived() override {
        // From the loop's next turn, not from here: the caller may be inside a tick.
        if (clock_ != nullptr && clock_->deadline.mayFireEarly(uv_hrtime())) {
            // Starting an active timer replaces its timeout, so the early tick stands in for the
            // scheduled one and does not add to it.
            uv_timer_start(&clock_->timer, fire, 0, 0);
        }
    }

    void invalidate() override {
        // Lets the destructor run after an explicit invalidate without closing the handle twice.
        if (clock_ == nullptr) {
            return;
        }
        uv_timer_stop(&clock_->timer);
        // libuv still uses the handle until the close callback, on a later pass of the loop, so
        // the Clock is freed there and not here.
        uv_close(reinterpret_cast<uv_handle_t*>(&clock_->timer),
                 [](uv_handle_t* handle) { delete static_cast<Clock*>(handle->data); });
        clock_ = nullptr;
    }

  private:
    struct Clock {
        uv_timer_t timer;
        std::function<void()> tick;
        RefreshDeadline deadline;
    };

    static void schedule(Clock* clock) {
        uv_update_time(clock->timer.loop); // timeouts count from the loop's cached time
        uv_timer_start(&clock->timer, fire, clock->deadline.waitMs(uv_hrtime()), 0);
    }

    static void fire(uv_timer_t* timer) {
        auto* clock = static_cast<Clock*>(timer->data);
        // The deadline moves on before schedule reads it, and the timer is armed before the tick,
        // so a tick that invalidates the link also stops the new timeout.
        clock->deadline.fired(uv_hrtime());
        schedule(clock);
        clock->tick(); // may invalidate the link; the clock lives until closed
    }

    Clock* clock_;
};

std::mutex displayLinkFactoryLock;
DisplayLink::Factory installedDisplayLinkFactory;

} // namespace

std::unique_ptr<DisplayLink> DisplayLink::create(std::function<void()> tick, FrameRateRange range) {
    // Copied under the lock but called outside it, so a factory may itself use setFactory or
    // factory without deadlock.
    Factory factory;
    {
        std::lock_guard guard(displayLinkFactoryLock);
        factory = installedDisplayLinkFactory;
    }
    if (factory) {
        return factory(std::move(tick), range);
    }
    return createOnMainLoop(std::move(tick), range);
}

std::unique_ptr<DisplayLink> DisplayLink::createOnMainLoop(std::function<void()> tick,
                                                           FrameRateRange range) {
    return std::make_unique<LoopDisplayLink>(std::move(tick), range);
}

void DisplayLink::setFactory(Factory factory) {
    std::lock_guard guard(displayLinkFactoryLock);
    installedDisplayLinkFactory = std::move(factory);
}

DisplayLink::Factory DisplayLink::factory() {
    std::lock_guard guard(displayLinkFactoryLock);
    return installedDisplayLinkFactory;
}

} // namespace vivo
