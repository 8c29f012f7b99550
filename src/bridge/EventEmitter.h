#pragma once

#include "bridge/NativeModule.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vivo {

// A native module that sends events to the script layer. It counts the
// script's listeners and tells its subclass when the first one arrives and
// when the last one leaves, so it only produces events somebody hears.
class EventEmitter : public NativeModule {
  public:
    // Where sent events go; the bridge installs one that hands them to the
    // script thread. `heldUntilHandled` is released once the script thread ran
    // (or dropped) the event, so a sender can bound what is still in flight.
    using EventSink = std::function<void(const std::string& eventName, const Value& body,
                                         std::shared_ptr<const void> heldUntilHandled)>;

    virtual std::vector<std::string> supportedEvents() const = 0;

    // The script layer's listener bookkeeping. Called on the module's method
    // queue.
    void addListener(const std::string& eventName);
    void removeListeners(double count);
    int listenerCount() const;

    // Hands the event to the sink; answers false (and logs) for an event name
    // the module does not support. Callable from any thread.
    bool sendEvent(const std::string& eventName, const Value& body,
                   std::shared_ptr<const void> heldUntilHandled = nullptr);
    void setEventSink(EventSink sink);

  protected:
    // Called when the listener count goes from 0 to 1 and when it drops to 0.
    virtual void startObserving() {}
    virtual void stopObserving() {}

  private:
    bool supports(const std::string& eventName) const;

    mutable std::mutex lock_;
    int listenerCount_ = 0;
    EventSink sink_;
};

} // namespace vivo
