/*
 * Carries script calls to the game runtime and brings the runtime's events back. invoke() looks a
 * name up in the methods() table and runs the matching member, which reads its arguments by
 * position and settles the promise. Starting and resuming pass through unlessEnded(), which shares
 * the ended_ flag with invalidate() on the main thread. In the other direction, startObserving()
 * installs handlers on the runtime; a save event then goes through forwardSaveEvent() and the main
 * queue to the script, as long as hasListeners() holds.
 */
#include "host/VivoZizEzererevModule.h"

#include "bridge/MethodTable.h"
#include "bridge/ModuleRegistry.h"
#include "host/VivoZizEzererevInitOptions.h"
#include "host/VivoZizEzererevRejection.h"
#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"

#include <algorithm>

namespace vivo {

namespace {

// Nothing uses this object by name: its constructor does the work during static initialisation, so
// this translation unit has to be linked in for the module to be registered.
const ModuleRegistration<VivoZizEzererevModule>
    vivoZizEzererevModuleRegistration(VivoZizEzererevModule::kModuleName);

constexpr const char* kLogPrefix = "[VivoZizEzererev][iOS] ";

// A save event record as the log prints it.
std::string printed(const std::optional<SaveEventRecord>& record) {
    // A missing record is logged as "(null)", although forwardSaveEvent() sends it to the script
    // as an empty object.
    return record ? Value(*record).dump() : std::string("(null)");
}

} // namespace

// The script-callable methods, in the order the script layer sees them.
const std::vector<VivoZizEzererevModule::Method>& VivoZizEzererevModule::methods() {
    using M = VivoZizEzererevModule;
    // Built once, on the first call, so the returned reference stays valid for the rest of the
    // run. The argument order in each signature has to match the positions the member reads:
    // setButtonState takes the name at 0 and pressed at 1.
    static const std::vector<Method> table = {
        {{"addListener", "addListener:(string)eventName", MethodKind::fireAndForget},
         &M::addListenerMethod},
        {{"removeListeners", "removeListeners:(double)count", MethodKind::fireAndForget},
         &M::removeListenersMethod},
        {{"init",
          "initWithOptions:(object)options resolver:(resolve)resolve rejecter:(reject)reject",
          MethodKind::promise},
         &M::init},
        {{"start", "startResolver:(resolve)resolve rejecter:(reject)reject", MethodKind::promise},
         &M::start},
        {{"stop", "stopResolver:(resolve)resolve rejecter:(reject)reject", MethodKind::promise},
         &M::stop},
        {{"pauseForBackground",
          "pauseForBackgroundResolver:(resolve)resolve rejecter:(reject)reject",
          MethodKind::promise},
         &M::pauseForBackground},
        {{"resumeAfterForeground",
          "resumeAfterForegroundResolver:(resolve)resolve rejecter:(reject)reject",
          MethodKind::promise},
         &M::resumeAfterForeground},
        {{"setButtonState", "setButtonState:(string)name pressed:(boolean)pressed",
          MethodKind::fireAndForget},
         &M::setButtonState},
        {{"setKeyboardKey", "setKeyboardKey:(number)key pressed:(boolean)pressed",
          MethodKind::fireAndForget},
         &M::setKeyboardKey},
        {{"setColorMode", "setColorMode:(number)mode", MethodKind::fireAndForget},
         &M::setColorMode},
        {{"setFastMultiplier", "setFastMultiplier:(number)value", MethodKind::fireAndForget},
         &M::setFastMultiplier},
        {{"refreshSaveCache", "refreshSaveCacheResolver:(resolve)resolve rejecter:(reject)reject",
          MethodKind::promise},
         &M::refreshSaveCache},
        {{"getStatus", "getStatusResolver:(resolve)resolve rejecter:(reject)reject",
          MethodKind::promise},
         &M::getStatus},
    };
    return table;
}

VivoZizEzererevModule::VivoZizEzererevModule(RuntimeProvider runtime)
    : runtime_(std::move(runtime)) {}

std::vector<MethodRecord> VivoZizEzererevModule::methodRecords() const {
    return recordsOf(methods());
}

void VivoZizEzererevModule::invoke(const std::string& methodName, const Value& arguments,
                                   Promise promise) {
    // A false answer means that no row has this name; the promise is then settled by the rejection
    // below, so the caller is not left waiting.
    if (!invokeMemberMethod(*this, methods(), methodName, arguments, promise)) {
        rejectUnknownMethod(methodName, promise);
    }
}

void VivoZizEzererevModule::addListenerMethod(const Arguments& arguments, const Promise& promise) {
    addListener(arguments.string(0));
    promise.resolve(nullptr);
}

void VivoZizEzererevModule::removeListenersMethod(const Arguments& arguments,
                                                  const Promise& promise) {
    removeListeners(arguments.number(0));
    promise.resolve(nullptr);
}

void VivoZizEzererevModule::init(const Arguments& arguments, const Promise& promise) {
    const auto options = readInitOptions(arguments.at(0));
    // Asked for once, so that the debug flag and the paths reach the same runtime even if the
    // provider's answer changes between calls.
    const auto runtime = runtime_();
    runtime->setDebugMode(options.debugMode);
    runtime->configureWithGamePath(options.gamePath, options.savePath, options.corePath);
    promise.resolve(true);
}

bool VivoZizEzererevModule::unlessEnded(const std::function<bool()>& operation) {
    // The task below captures this local and `operation` by reference, which relies on sync()
    // returning only after the task has run. Once ended_ is set, the && skips the operation, so
    // whatever it would have filled in stays untouched.
    bool done = false;
    // The runtime's own hop to the main thread runs inline inside this one, so
    // the end's stop cannot fall between the check and the operation.
    MainQueue::main().sync([&] { done = !ended_ && operation(); });
    return done;
}

void VivoZizEzererevModule::start(const Arguments&, const Promise& promise) {
    Error error;
    if (unlessEnded([&] { return runtime_()->startWithError(&error); })) {
        promise.resolve(true);
        return;
    }
    // After invalidate() the error is still at its defaults, so the rejection has the start code
    // and the fallback message but no error record.
    auto rejection = rejectionFor(RejectingMethod::Start, error);
    promise.reject(rejection.code, rejection.message, rejection.error);
}

void VivoZizEzererevModule::invalidate() {
    MainQueue::main().sync([this] {
        // Set in the same main-thread task as the stop: a start that ran earlier is stopped by the
        // next line, and one that comes later finds the flag and does not run.
        ended_ = true;
        runtime_()->stop();
    });
}

// Leaves ended_ alone, unlike invalidate(), so the script may start the game again afterwards.
void VivoZizEzererevModule::stop(const Arguments&, const Promise& promise) {
    runtime_()->stop();
    promise.resolve(true);
}

void VivoZizEzererevModule::pauseForBackground(const Arguments&, const Promise& promise) {
    runtime_()->pauseForBackground();
    promise.resolve(true);
}

void VivoZizEzererevModule::resumeAfterForeground(const Arguments&, const Promise& promise) {
    Error error;
    if (unlessEnded([&] { return runtime_()->resumeAfterForegroundWithError(&error); })) {
        promise.resolve(true);
        return;
    }
    auto rejection = rejectionFor(RejectingMethod::ResumeAfterForeground, error);
    promise.reject(rejection.code, rejection.message, rejection.error);
}

void VivoZizEzererevModule::setButtonState(const Arguments& arguments, const Promise& promise) {
    runtime_()->setButton(arguments.string(0), arguments.boolean(1));
    promise.resolve(nullptr);
}

void VivoZizEzererevModule::setKeyboardKey(const Arguments& arguments, const Promise& promise) {
    runtime_()->setKeyboardKey(arguments.int64(0), arguments.boolean(1));
    promise.resolve(nullptr);
}

void VivoZizEzererevModule::setColorMode(const Arguments& arguments, const Promise& promise) {
    runtime_()->setColorMode(arguments.int64(0));
    promise.resolve(nullptr);
}

void VivoZizEzererevModule::setFastMultiplier(const Arguments& arguments, const Promise& promise) {
    runtime_()->setFastMultiplier(arguments.int64(0));
    promise.resolve(nullptr);
}

void VivoZizEzererevModule::refreshSaveCache(const Arguments&, const Promise& promise) {
    Error error;
    // Not run through unlessEnded(): a refresh still reaches the runtime after invalidate().
    if (runtime_()->refreshSaveCacheWithError(&error)) {
        promise.resolve(true);
        return;
    }
    auto rejection = rejectionFor(RejectingMethod::RefreshSaveCache, error);
    promise.reject(rejection.code, rejection.message, rejection.error);
}

void VivoZizEzererevModule::getStatus(const Arguments&, const Promise& promise) {
    promise.resolve(runtime_()->statusString());
}

void VivoZizEzererevModule::startObserving() {
    // Set before the handlers go in, because an event that arrives as soon as they are installed
    // would otherwise be dropped by the hasListeners() checks.
    setHasListeners(true);
    systemLog(std::string(kLogPrefix) + "event emitter started observing");
    // The runtime outlives every module: its handler must not keep one alive.
    std::weak_ptr<VivoZizEzererevModule> weak =
        std::static_pointer_cast<VivoZizEzererevModule>(weak_from_this().lock());
    // lock() gives a strong hold for the length of the call, so the module cannot be destroyed
    // halfway through; once it is gone, the handler does nothing.
    runtime_()->setSaveEventHandler([weak](const std::optional<SaveEventRecord>& record) {
        if (const auto module = weak.lock()) {
            module->forwardSaveEvent(record);
        }
    });
    runtime_()->setCoreExitHandler([weak] {
        // Sent directly on the thread that calls the handler, without the main-queue hop that save
        // events take.
        if (const auto module = weak.lock(); module && module->hasListeners()) {
            module->sendEvent(kCoreExitEventName, Value{{"reason", "core-exited"}});
        }
    });
}

void VivoZizEzererevModule::stopObserving() {
    // Cleared before the handlers are removed, so an event already under way, or a send still
    // waiting on the main queue, finds nobody listening and is dropped.
    setHasListeners(false);
    systemLog(std::string(kLogPrefix) + "event emitter stopped observing");
    runtime_()->setSaveEventHandler(nullptr);
    runtime_()->setCoreExitHandler(nullptr);
}

void VivoZizEzererevModule::forwardSaveEvent(const std::optional<SaveEventRecord>& record) {
    // A first check that spares the log line and the queued task; the task checks again, since the
    // answer may change in between.
    if (!hasListeners()) {
        return;
    }
    systemLog(std::string(kLogPrefix) + "emit save event " + printed(record));
    // The strong pointer keeps the module alive until the queued task has run, and the record is
    // captured by copy because the caller's reference may be gone by then. shared_from_this()
    // throws unless a shared_ptr owns the module.
    auto self = std::static_pointer_cast<VivoZizEzererevModule>(shared_from_this());
    MainQueue::main().async([self, record] {
        // Listening may have ended while the task waited: then the record is dropped.
        if (self->hasListeners()) {
            self->sendEvent(kSaveEventName, record ? Value(*record) : Value::object());
        }
    });
}

} // namespace vivo
