#pragma once

#include "platform/display/DisplayLink.h"

#include <functional>
#include <memory>

namespace vivo::test {

// Installs a display link factory whose links tick only when told to.
class ManualDisplayLinks {
  public:
    ManualDisplayLinks() {
        DisplayLink::setFactory([this](std::function<void()> tick, DisplayLink::FrameRateRange) {
            ++created_;
            auto link = std::make_unique<Link>(std::move(tick), this);
            current_ = link.get();
            return link;
        });
    }
    ~ManualDisplayLinks() { DisplayLink::setFactory(nullptr); }

    int created() const { return created_; }
    // How often a link was told that input came, over all links made.
    int inputsArrived() const { return inputsArrived_; }
    // Fires the most recent link that is still valid; answers whether one was.
    bool tick() {
        if (current_ == nullptr) {
            return false;
        }
        current_->tick();
        return true;
    }

  private:
    class Link : public DisplayLink {
      public:
        Link(std::function<void()> tick, ManualDisplayLinks* owner)
            : tick_(std::move(tick)), owner_(owner) {}
        ~Link() override { invalidate(); }
        void invalidate() override {
            if (owner_ != nullptr && owner_->current_ == this) {
                owner_->current_ = nullptr;
            }
            owner_ = nullptr;
        }
        void inputArrived() override {
            if (owner_ != nullptr) {
                ++owner_->inputsArrived_;
            }
        }
        void tick() { tick_(); }

      private:
        std::function<void()> tick_;
        ManualDisplayLinks* owner_;
    };

    int created_ = 0;
    int inputsArrived_ = 0;
    Link* current_ = nullptr;
};

} // namespace vivo::test
