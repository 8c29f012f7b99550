#pragma once

#include "bridge/TaskQueue.h"

#include <JavaScriptCore/JavaScript.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

namespace vivo::js {

class ScriptReporter;

// The script's timeouts and intervals, run as delayed tasks of the script
// thread's queue. A pending timer does not keep anything running: whoever
// owns the thread decides when it ends.
class Timers {
  public:
    Timers(JSContextRef context, std::shared_ptr<TaskQueue> queue, ScriptReporter& reporter);
    ~Timers();
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    // Calls `callback` with the elements of `arguments` (an array) after
    // `delayMs` (negative or NaN is 0), once or every `delayMs`. Answers the
    // timer's id, a positive integer.
    uint64_t start(JSObjectRef callback, double delayMs, bool repeats, JSObjectRef arguments);
    // Unknown ids are ignored.
    void clear(uint64_t id);

    // Installs setTimer and clearTimer on the prelude's native object.
    void install(JSObjectRef native);

  private:
    struct Timer {
        JSObjectRef callback;
        JSObjectRef arguments;
        std::chrono::milliseconds delay;
        bool repeats;
        // The queued run, cancelled with the timer so a far deadline does not
        // keep it.
        TaskQueue::DelayedTicket nextRun;
    };

    void schedule(uint64_t id, std::chrono::milliseconds delay);
    void fire(uint64_t id);
    void release(const Timer& timer);

    JSContextRef context_;
    std::shared_ptr<TaskQueue> queue_;
    ScriptReporter& reporter_;
    std::map<uint64_t, Timer> timers_;
    uint64_t nextId_ = 1;
    // Tasks still queued when the timers are gone find this expired.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace vivo::js
