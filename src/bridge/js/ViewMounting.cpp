/*
 * Gives the script its functions for native views and keeps the table behind them. mount creates a
 * view through the bridge, has the placement mount it on the main queue and files the view and the
 * mount's id under a new handle. setFrame and unmount look that handle up and queue the
 * placement's work by mount id, without waiting for it. With no placement the handles still work,
 * but nothing goes to the main queue.
 */
#include "bridge/js/ViewMounting.h"

#include "bridge/js/JsErrors.h"
#include "bridge/js/JsString.h"
#include "bridge/js/NativeFunction.h"
#include "platform/loop/MainQueue.h"

#include <cmath>

namespace vivo::js {

namespace {

uint64_t handleFrom(JSContextRef context, size_t count, const JSValueRef arguments[]) {
    // Only the argument's type is checked here; a number that names no mounted view passes and is
    // then ignored by setFrame and unmount.
    if (count < 1 || !JSValueIsNumber(context, arguments[0])) {
        throw ScriptTypeError("expected a view handle");
    }
    return static_cast<uint64_t>(JSValueToNumber(context, arguments[0], nullptr));
}

} // namespace

ViewMounting::ViewMounting(JSContextRef context, ScriptBridge& bridge, ViewPlacement* placement)
    : context_(context), bridge_(bridge), placement_(placement) {}

ViewFrame ViewMounting::frameFrom(JSValueRef value) const {
    if (!JSValueIsObject(context_, value)) {
        throw ScriptTypeError("a view frame must be an object {x, y, width, height}");
    }
    JSObjectRef object = JSValueToObject(context_, value, nullptr);
    auto side = [&](const char* name) {
        JSValueRef member = getProperty(context_, object, name);
        // No conversion is tried, so the string "10" is refused. NaN and the infinities are
        // numbers to the engine, hence the separate isfinite test.
        const bool finite = member != nullptr && JSValueIsNumber(context_, member) &&
                            std::isfinite(JSValueToNumber(context_, member, nullptr));
        if (!finite) {
            throw ScriptTypeError(std::string("view frame ") + name + " must be a finite number");
        }
        return JSValueToNumber(context_, member, nullptr);
    };
    ViewFrame frame;
    frame.x = side("x");
    frame.y = side("y");
    frame.width = side("width");
    frame.height = side("height");
    return frame;
}

uint64_t ViewMounting::mount(const std::string& viewName, const ViewFrame& frame) {
    auto view = bridge_.createView(viewName);
    if (!view) {
        throw ScriptTypeError("No native view named " + viewName);
    }
    // The mount id stays empty when there is no placement; setFrame and unmount take that as
    // nothing to send.
    Mounted mounted{view, std::nullopt};
    if (placement_ != nullptr) {
        // Synchronous: the handle needs the mount's id.
        MainQueue::main().sync([&] { mounted.mountId = placement_->mount(view, frame); });
    }
    // Handles count up from 1 and are not reused, so a stale one cannot reach a newer view.
    // hasMountedAView relies on this counter, which moves only once the view exists.
    const uint64_t handle = nextHandle_++;
    mounted_.emplace(handle, std::move(mounted));
    return handle;
}

void ViewMounting::setFrame(uint64_t handle, const ViewFrame& frame) {
    const auto found = mounted_.find(handle);
    if (found == mounted_.end() || !found->second.mountId) {
        return;
    }
    // The main queue keeps order, so this lands after the mount and before
    // a later unmount.
    MainQueue::main().async([placement = placement_, id = *found->second.mountId, frame] {
        placement->setFrame(id, frame);
    });
}

void ViewMounting::unmount(uint64_t handle) {
    const auto found = mounted_.find(handle);
    if (found == mounted_.end()) {
        return;
    }
    if (found->second.mountId) {
        // The task holds copies of the placement pointer and the id, because the entry is erased
        // below, possibly before the task runs.
        MainQueue::main().async(
            [placement = placement_, id = *found->second.mountId] { placement->unmount(id); });
    }
    mounted_.erase(found);
}

void ViewMounting::unmountAll() {
    // Each call erases the entry it is given, so the loop ends, and starting over from begin()
    // keeps no iterator across the erase. The lowest handle, the oldest view, goes first.
    while (!mounted_.empty()) {
        unmount(mounted_.begin()->first);
    }
}

void ViewMounting::install(JSObjectRef native) {
    // The installed functions hold a bare `this`, so this object must live as long as the script
    // can call them.
    setProperty(context_, native, "mountView",
                makeNativeFunction(context_, [this](JSContextRef context, size_t count,
                                                    const JSValueRef arguments[]) {
                    if (count < 1 || !JSValueIsString(context, arguments[0])) {
                        throw ScriptTypeError("mountView needs a view name");
                    }
                    // Read before the view is created, so a bad frame leaves nothing behind. A
                    // missing frame becomes undefined, which frameFrom refuses.
                    const ViewFrame frame =
                        frameFrom(count >= 2 ? arguments[1] : JSValueMakeUndefined(context));
                    const uint64_t handle = mount(toUtf8(context, arguments[0]), frame);
                    return JSValueMakeNumber(context, static_cast<double>(handle));
                }));
    setProperty(
        context_, native, "setViewFrame",
        makeNativeFunction(
            context_,
            [this](JSContextRef context, size_t count, const JSValueRef arguments[]) -> JSValueRef {
                const uint64_t handle = handleFrom(context, count, arguments);
                setFrame(handle,
                         frameFrom(count >= 2 ? arguments[1] : JSValueMakeUndefined(context)));
                return nullptr;
            }));
    setProperty(context_, native, "unmountView",
                makeNativeFunction(context_,
                                   [this](JSContextRef context, size_t count,
                                          const JSValueRef arguments[]) -> JSValueRef {
                                       unmount(handleFrom(context, count, arguments));
                                       return nullptr;
                                   }));
}

} // namespace vivo::js
