#include "platform/display/DisplayLink.h"

#include "platform/loop/MainQueue.h"

#include <uv.h>

#include <mutex>

namespace vivo {

namespace {

// A 60 Hz clock on the main loop. libuv timers count whole milliseconds, so
// each wait aims at an absolute deadline that advances by exactly one period:
// ticks may come up to 1 ms late but never drift.
class LoopDisplayLink final : public DisplayLink {
  public:
    LoopDisplayLink(std::function<void()> tick, FrameRateRange range)
        : clock_(new Clock{{}, std::move(tick), 0, periodFor(range)}) {
        uv_timer_init(MainQueue::main().loop(), &clock_->timer);
        clock_->timer.data = clock_;
        clock_->deadline = uv_hrtime() + clock_->period;
        schedule(clock_);
    }

    ~LoopDisplayLink() override { invalidate(); }

    void invalidate() override {
        if (clock_ == nullptr) {
            return;
        }
        uv_timer_stop(&clock_->timer);
        uv_close(reinterpret_cast<uv_handle_t*>(&clock_->timer),
                 [](uv_handle_t* handle) { delete static_cast<Clock*>(handle->data); });
        clock_ = nullptr;
    }

  private:
    struct Clock {
        uv_timer_t timer;
        std::function<void()> tick;
        uint64_t deadline; // ns, uv_hrtime clock
        uint64_t period;   // ns
    };

    static uint64_t periodFor(const FrameRateRange& range) {
        const double rate = range.preferred > 0 ? range.preferred : 60.0;
        return static_cast<uint64_t>(1e9 / rate);
    }

    static void schedule(Clock* clock) {
        uv_update_time(clock->timer.loop); // timeouts count from the loop's cached time
        const uint64_t now = uv_hrtime();
        const uint64_t waitNs = clock->deadline > now ? clock->deadline - now : 0;
        uv_timer_start(&clock->timer, fire, (waitNs + 999'999) / 1'000'000, 0);
    }

    static void fire(uv_timer_t* timer) {
        auto* clock = static_cast<Clock*>(timer->data);
        const uint64_t now = uv_hrtime();
        clock->deadline += clock->period;
        // After a long stall, skip the missed refreshes instead of bursting.
        if (clock->deadline + clock->period < now) {
            clock->deadline = now + clock->period;
        }
        schedule(clock);
        clock->tick(); // may invalidate the link; the clock lives until closed
    }

    Clock* clock_;
};

std::mutex factoryLock;
DisplayLink::Factory installedFactory;

} // namespace

std::unique_ptr<DisplayLink> DisplayLink::create(std::function<void()> tick, FrameRateRange range) {
    Factory factory;
    {
        std::lock_guard guard(factoryLock);
        factory = installedFactory;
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
    std::lock_guard guard(factoryLock);
    installedFactory = std::move(factory);
}

} // namespace vivo
