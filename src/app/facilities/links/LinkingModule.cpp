/*
 * Gives scripts a way to open links and to hear of incoming ones. invoke first offers a call to
 * the listener helper, then checks the url argument and passes an allowed link to linkOpener.
 * Links from later launches travel the other way: startObserving installs a receiver in the shared
 * IncomingLinks, which emits them as url events until stopObserving or invalidate clears it.
 */
#include "app/facilities/links/LinkingModule.h"

#include "app/facilities/links/LinkOpener.h"
#include "app/facilities/shared/ArgumentAt.h"
#include "app/framework/IncomingLinks.h"
#include "app/modules/ListenerMethods.h"
#include "bridge/ModuleRegistry.h"

namespace vivo {

namespace {

const ModuleRegistration<LinkingModule> linkingModuleRegistration(LinkingModule::kModuleName);

} // namespace

std::vector<MethodRecord> LinkingModule::methodRecords() const {
    auto records = listenerMethodRecords();
    records.insert(records.end(), {{"openURL", "openURL:(string)url", MethodKind::promise},
                                   {"canOpenURL", "canOpenURL:(string)url", MethodKind::promise},
                                   {"getInitialURL", "getInitialURL", MethodKind::promise}});
    return records;
}

void LinkingModule::invoke(const std::string& methodName, const Value& arguments, Promise promise) {
    // A true answer ends the call here, so the promise is left to the helper and not settled again
    // below.
    if (invokeListenerMethod(*this, methodName, arguments, promise)) {
        return;
    }
    const std::string prefix = std::string(kModuleName) + "." + methodName + ": ";
    // A missing argument reads as null, so openURL without one fails the string check.
    const Value& url = argumentAt(arguments, 0);
    if (methodName == "openURL" || methodName == "canOpenURL") {
        if (!url.is_string()) {
            promise.reject("E_INVALID", prefix + "url must be a string");
            return;
        }
        const bool allowed = linkOpener::isAllowed(url.get<std::string>());
        // A refused link is an answer here, not an error: for a file: link canOpenURL resolves
        // false, while openURL rejects with E_NOT_ALLOWED.
        if (methodName == "canOpenURL") {
            promise.resolve(allowed);
            return;
        }
        if (!allowed) {
            promise.reject("E_NOT_ALLOWED",
                           prefix + "only http, https and mailto links open on the desktop");
            return;
        }
        if (const auto failure = linkOpener::open(url.get<std::string>())) {
            promise.reject("E_IO", prefix + *failure);
            return;
        }
        // True says only that the opener started, not that the link was shown.
        promise.resolve(true);
    } else if (methodName == "getInitialURL") {
        const auto initial = IncomingLinks::shared().initialURL();
        promise.resolve(initial ? Value(*initial) : Value(nullptr));
    } else {
        rejectUnknownMethod(methodName, promise);
    }
}

void LinkingModule::startObserving() {
    // A weak pointer, so the shared receiver does not keep the module alive; a link that comes
    // after it is gone is dropped.
    const std::weak_ptr<NativeModule> weak = weak_from_this();
    // The link stays counted against the bound until the script thread has
    // run its event.
    IncomingLinks::shared().setReceiver(
        [weak](const std::string& url, IncomingLinks::InFlight inFlight) {
            if (const auto module = weak.lock()) {
                static_cast<LinkingModule&>(*module).sendEvent("url", {{"url", url}},
                                                               std::move(inFlight));
            }
        });
}

void LinkingModule::stopObserving() {
    IncomingLinks::shared().clearReceiver();
}

void LinkingModule::invalidate() {
    IncomingLinks::shared().clearReceiver();
}

} // namespace vivo
