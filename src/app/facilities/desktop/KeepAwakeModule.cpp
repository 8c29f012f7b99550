/*
 * Tracks a set of tags and switches the SDL screen saver when that set turns from empty to
 * non-empty or back. invoke() and invalidate() change the set under lock_, and pass the resulting
 * state to applyOnMainThread(), which queues the SDL call. A promise therefore resolves once the
 * tags are updated, without waiting for the main thread.
 */
#include "app/facilities/desktop/KeepAwakeModule.h"

#include "app/facilities/shared/ArgumentAt.h"
#include "bridge/ModuleRegistry.h"
#include "platform/loop/MainQueue.h"

#include <SDL.h>

namespace vivo {

namespace {

const ModuleRegistration<KeepAwakeModule> keepAwakeModuleRegistration(KeepAwakeModule::kModuleName);

} // namespace

std::vector<MethodRecord> KeepAwakeModule::methodRecords() const {
    return {{"activate", "activate:(string)tag", MethodKind::promise},
            {"deactivate", "deactivate:(string)tag", MethodKind::promise},
            {"isActive", "isActive", MethodKind::promise}};
}

void KeepAwakeModule::applyOnMainThread(bool awake) {
    // SDL's video calls belong to the main thread; without the video
    // subsystem (no window) there is no screen saver to talk to.
    MainQueue::main().async([awake] {
        // Tested when the queued task runs, not when it was posted. The task captures only the
        // flag, so it does not depend on the module still existing.
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
            return;
        }
        if (awake) {
            SDL_DisableScreenSaver();
        } else {
            SDL_EnableScreenSaver();
        }
    });
}

void KeepAwakeModule::invoke(const std::string& methodName, const Value& arguments,
                             Promise promise) {
    const Value& tagArgument = argumentAt(arguments, 0);
    if ((methodName == "activate" || methodName == "deactivate") && !tagArgument.is_null() &&
        !tagArgument.is_string()) {
        promise.reject("E_INVALID",
                       std::string(kModuleName) + "." + methodName + ": tag must be a string");
        return;
    }
    // No tag means the default one, so activate() and activate("default") hold the same entry.
    // Tags form a set, not a count: activating one twice still takes a single deactivate.
    const std::string tag = tagArgument.is_string() ? tagArgument.get<std::string>() : kDefaultTag;
    std::lock_guard guard(lock_);
    const bool wasActive = !activeTags_.empty();
    if (methodName == "activate") {
        activeTags_.insert(tag);
    } else if (methodName == "deactivate") {
        activeTags_.erase(tag);
    } else if (methodName == "isActive") {
        promise.resolve(wasActive);
        return;
    } else {
        rejectUnknownMethod(methodName, promise);
        return;
    }
    const bool isActive = !activeTags_.empty();
    // With tags a and b activated and then deactivated in turn, only the first and the last of the
    // four calls get here. Posting while the lock is held queues the switches in the order the set
    // changed.
    if (isActive != wasActive) {
        applyOnMainThread(isActive);
    }
    promise.resolve(nullptr);
}

void KeepAwakeModule::invalidate() {
    std::lock_guard guard(lock_);
    if (!activeTags_.empty()) {
        activeTags_.clear();
        applyOnMainThread(false);
    }
}

} // namespace vivo
