/*
 * Opens web pages for scripts: invoke checks the url, hands it to linkOpener and settles the
 * promise with the outcome, with no state kept between calls.
 */
#include "app/facilities/links/WebBrowserModule.h"

#include "app/facilities/links/LinkOpener.h"
#include "app/facilities/shared/ArgumentAt.h"
#include "bridge/ModuleRegistry.h"

namespace vivo {

namespace {

const ModuleRegistration<WebBrowserModule>
    webBrowserModuleRegistration(WebBrowserModule::kModuleName);

} // namespace

std::vector<MethodRecord> WebBrowserModule::methodRecords() const {
    return {{"openBrowserAsync", "openBrowserAsync:(string)url", MethodKind::promise},
            {"dismissBrowser", "dismissBrowser", MethodKind::promise}};
}

void WebBrowserModule::invoke(const std::string& methodName, const Value& arguments,
                              Promise promise) {
    const std::string prefix = std::string(kModuleName) + "." + methodName + ": ";
    if (methodName == "openBrowserAsync") {
        const Value& url = argumentAt(arguments, 0);
        if (!url.is_string()) {
            promise.reject("E_INVALID", prefix + "url must be a string");
            return;
        }
        // Narrower than the check openURL uses: a mailto link passes there but is refused here,
        // since it names no page.
        if (!linkOpener::isWebLink(url.get<std::string>())) {
            promise.reject("E_NOT_ALLOWED", prefix + "only http and https pages open in a browser");
            return;
        }
        if (const auto failure = linkOpener::open(url.get<std::string>())) {
            promise.reject("E_IO", prefix + *failure);
            return;
        }
        // Resolved once the opener has started, so the script learns nothing about when the page
        // is closed.
        promise.resolve({{"type", "opened"}});
    } else if (methodName == "dismissBrowser") {
        // Resolves with null, so a script that dismisses after opening gets no error.
        promise.resolve(nullptr);
    } else {
        rejectUnknownMethod(methodName, promise);
    }
}

} // namespace vivo
