/*
 * Counts the script's listeners and passes events on to the installed sink. addListener and
 * removeListeners change the count under the lock and call the observing hooks only when it leaves
 * or reaches zero. sendEvent checks the name against the subclass's list before it forwards
 * anything. The lock guards both the count and the sink.
 */
#include "bridge/EventEmitter.h"

#include "platform/log/SystemLog.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vivo {

namespace {
constexpr const char* kEmitterLogPrefix = "[ScriptBridge] ";
} // namespace

bool EventEmitter::supports(const std::string& eventName) const {
    const auto events = supportedEvents();
    return std::find(events.begin(), events.end(), eventName) != events.end();
}

void EventEmitter::addListener(const std::string& eventName) {
    // The script layer removes listeners by count only, so an unsupported name
    // is still counted to keep both sides in step.
    if (!supports(eventName)) {
        systemLog(kEmitterLogPrefix + std::string("listener added for unsupported event ") +
                  eventName + " of " + moduleName());
    }
    bool first = false;
    {
        std::lock_guard guard(lock_);
        first = ++listenerCount_ == 1;
    }
    // Called after the lock is released, because the hook may call listenerCount() or sendEvent(),
    // which take the same non-recursive mutex.
    if (first) {
        startObserving();
    }
}

void EventEmitter::removeListeners(double count) {
    // The script sends a count of listeners; anything that is not a positive
    // number of them removes none.
    if (std::isnan(count) || count < 1.0) {
        return;
    }
    // Clamped before the cast, as converting a double too large for int is undefined. Fractions
    // are cut, so 2.7 removes 2.
    const int removed = count >= static_cast<double>(std::numeric_limits<int>::max())
                            ? std::numeric_limits<int>::max()
                            : static_cast<int>(count);
    bool last = false;
    bool tooMany = false;
    {
        std::lock_guard guard(lock_);
        // With no listeners left, last stays false and stopObserving() is not called a second
        // time.
        if (listenerCount_ == 0) {
            tooMany = true;
        } else {
            tooMany = removed > listenerCount_;
            // Removing 5 of 2 listeners leaves 0, not -3, logs the surplus and still stops
            // observing.
            listenerCount_ = std::max(listenerCount_ - removed, 0);
            last = listenerCount_ == 0;
        }
    }
    if (tooMany) {
        systemLog(kEmitterLogPrefix + std::string("more listeners removed than added for ") +
                  moduleName());
    }
    if (last) {
        stopObserving();
    }
}

int EventEmitter::listenerCount() const {
    std::lock_guard guard(lock_);
    return listenerCount_;
}

bool EventEmitter::sendEvent(const std::string& eventName, const Value& body,
                             std::shared_ptr<const void> heldUntilHandled) {
    if (!supports(eventName)) {
        systemLog(kEmitterLogPrefix + std::string("event refused: ") + eventName +
                  " is not a supported event of " + moduleName());
        return false;
    }
    EventSink sink;
    {
        std::lock_guard guard(lock_);
        // The sink is copied so that it runs outside the lock and may itself call back into this
        // emitter.
        sink = sink_;
    }
    if (sink) {
        sink(eventName, body, std::move(heldUntilHandled));
    }
    // True means the name is supported; without a sink the event goes nowhere.
    return true;
}

void EventEmitter::setEventSink(EventSink sink) {
    std::lock_guard guard(lock_);
    sink_ = std::move(sink);
}

} // namespace vivo
