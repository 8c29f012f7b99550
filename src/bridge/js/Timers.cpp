/*
 * Runs script timeouts and intervals as delayed tasks on a queue. start protects the callback and
 * its argument array from garbage collection, stores them under a new id and queues a run; fire
 * looks the id up again, calls the callback through the reporter and either releases the timer or
 * queues the next run. Each stored timer owns one protection of both values, given back once by
 * fire, clear or the destructor. The map is not locked, so all calls belong on the script's
 * thread.
 */
#include "bridge/js/Timers.h"

#include "bridge/js/JsErrors.h"
#include "bridge/js/NativeFunction.h"
#include "bridge/js/ScriptReporter.h"

#include <cmath>
#include <vector>

namespace vivo::js {

namespace {

// The longest delay a script timer takes (about 24.8 days), as elsewhere.
constexpr double kLongestDelayMs = 2147483647.0;

std::chrono::milliseconds delayFrom(double delayMs) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also gives
    // 0.
    if (!(delayMs > 0)) {
        return std::chrono::milliseconds(0);
    }
    // The cap comes before the cast, so even infinity converts to a valid integer. Fractions are
    // cut off: 1.9 becomes 1.
    return std::chrono::milliseconds(static_cast<int64_t>(std::min(delayMs, kLongestDelayMs)));
}

} // namespace

Timers::Timers(JSContextRef context, std::shared_ptr<TaskQueue> queue, ScriptReporter& reporter)
    : context_(context), queue_(std::move(queue)), reporter_(reporter) {}

// Queued tasks are not cancelled here; they stop at the expired lifetime_. The context must still
// be alive, since the values are unprotected in it.
Timers::~Timers() {
    for (const auto& [id, timer] : timers_) {
        release(timer);
    }
}

uint64_t Timers::start(JSObjectRef callback, double delayMs, bool repeats, JSObjectRef arguments) {
    const uint64_t id = nextId_++;
    JSValueProtect(context_, callback);
    JSValueProtect(context_, arguments);
    const auto delay = delayFrom(delayMs);
    // The timer goes into the map before schedule, which looks it up to store the ticket.
    timers_.emplace(id, Timer{callback, arguments, delay, repeats, {}});
    schedule(id, delay);
    return id;
}

void Timers::clear(uint64_t id) {
    const auto found = timers_.find(id);
    if (found == timers_.end()) {
        return;
    }
    // Copied because erasing destroys the entry, while its ticket and values are still needed.
    const Timer timer = found->second;
    timers_.erase(found);
    queue_->cancel(timer.nextRun);
    release(timer);
}

void Timers::schedule(uint64_t id, std::chrono::milliseconds delay) {
    // The queue can outlive this object, so the task holds a weak pointer and tests it before
    // touching `this`. It carries the id rather than the timer, which may be gone by then.
    timers_.at(id).nextRun =
        queue_->postAfter(delay, [this, id, alive = std::weak_ptr<int>(lifetime_)] {
            if (!alive.expired()) {
                fire(id);
            }
        });
}

void Timers::fire(uint64_t id) {
    const auto found = timers_.find(id);
    if (found == timers_.end()) {
        return;
    }
    // The callback may clear timers, so the call works on a copy instead of the map entry.
    const Timer timer = found->second;
    if (!timer.repeats) {
        // A timeout leaves the map before its callback runs. If the callback clears its own id,
        // clear finds nothing and the values are released only once, below.
        timers_.erase(found);
    }
    JSValueRef length = getProperty(context_, timer.arguments, "length");
    const auto count = static_cast<unsigned>(JSValueToNumber(context_, length, nullptr));
    std::vector<JSValueRef> arguments;
    for (unsigned index = 0; index < count; ++index) {
        // Kept alive by the protected array they come from.
        arguments.push_back(JSObjectGetPropertyAtIndex(context_, timer.arguments, index, nullptr));
    }
    // What the callback throws is reported inside this call, so the release or rescheduling below
    // still happens. An interval's next run is queued only after its callback returns, so its runs
    // do not overlap.
    reporter_.call(timer.callback, arguments.size(), arguments.data());
    if (!timer.repeats) {
        release(timer);
    } else if (timers_.count(id) != 0) {
        // Still there: the callback did not clear its own interval.
        schedule(id, timer.delay);
    }
}

void Timers::release(const Timer& timer) {
    JSValueUnprotect(context_, timer.callback);
    JSValueUnprotect(context_, timer.arguments);
}

void Timers::install(JSObjectRef native) {
    setProperty(
        context_, native, "setTimer",
        makeNativeFunction(
            context_,
            [this](JSContextRef context, size_t count, const JSValueRef arguments[]) -> JSValueRef {
                if (count < 4 || !JSValueIsObject(context, arguments[0]) ||
                    !JSObjectIsFunction(context, JSValueToObject(context, arguments[0], nullptr))) {
                    throw ScriptTypeError("timer callback is not a function");
                }
                const uint64_t id = start(JSValueToObject(context, arguments[0], nullptr),
                                          JSValueToNumber(context, arguments[1], nullptr),
                                          JSValueToBoolean(context, arguments[2]),
                                          JSValueToObject(context, arguments[3], nullptr));
                return JSValueMakeNumber(context, static_cast<double>(id));
            }));
    setProperty(
        context_, native, "clearTimer",
        makeNativeFunction(
            context_,
            [this](JSContextRef context, size_t count, const JSValueRef arguments[]) -> JSValueRef {
                if (count >= 1 && JSValueIsNumber(context, arguments[0])) {
                    const double id = JSValueToNumber(context, arguments[0], nullptr);
                    // Filters before the cast: NaN, fractions, zero and negatives are ignored, as
                    // is anything from 2^53 up, where doubles no longer tell neighbouring integers
                    // apart.
                    if (id >= 1 && std::trunc(id) == id && id < 9007199254740992.0) {
                        clear(static_cast<uint64_t>(id));
                    }
                }
                return nullptr;
            }));
}

} // namespace vivo::js
