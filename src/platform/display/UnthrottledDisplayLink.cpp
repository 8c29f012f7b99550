/*
 * Drives a tick callback from a libuv idle handle on the main loop, which keeps the loop from
 * blocking for events while the link is active.
 */
#include "platform/display/UnthrottledDisplayLink.h"

#include "platform/loop/MainQueue.h"

#include <uv.h>

namespace vivo {

namespace {

class UnthrottledDisplayLink final : public DisplayLink {
  public:
    explicit UnthrottledDisplayLink(std::function<void()> tick)
        : idle_(new Idle{{}, std::move(tick)}) {
        uv_idle_init(MainQueue::main().loop(), &idle_->handle);
        idle_->handle.data = idle_;
        uv_idle_start(&idle_->handle,
                      [](uv_idle_t* handle) { static_cast<Idle*>(handle->data)->tick(); });
    }
    ~UnthrottledDisplayLink() override { invalidate(); }

    void invalidate() override {
        if (idle_ == nullptr) {
            return;
        }
        uv_idle_stop(&idle_->handle);
        uv_close(reinterpret_cast<uv_handle_t*>(&idle_->handle),
                 [](uv_handle_t* handle) { delete static_cast<Idle*>(handle->data); });
        // Null marks the link as invalidated, so the destructor's later call returns early.
        idle_ = nullptr;
    }

  private:
    // Allocated apart from the link because libuv uses the handle until its close callback, which
    // deletes this; a tick may therefore invalidate its own link.
    struct Idle {
        uv_idle_t handle;
        std::function<void()> tick;
    };
    Idle* idle_;
};

} // namespace

DisplayLink::Factory unthrottledDisplayLinkFactory() {
    return [](std::function<void()> tick, DisplayLink::FrameRateRange) {
        return std::make_unique<UnthrottledDisplayLink>(std::move(tick));
    };
}

} // namespace vivo
