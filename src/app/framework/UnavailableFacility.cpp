/*
 * Stands in for script facilities that have no module of their own, so that a call to one gets a
 * readable rejection. Registration adds a factory under the facility's name, and the object it
 * makes answers each method from the facility's record and a fixed table of reasons.
 */
#include "app/framework/UnavailableFacility.h"

#include "bridge/ModuleRegistry.h"

#include <map>

namespace vivo {

namespace {

// What the desktop lacks for each facility it does not offer.
const std::map<std::string, std::string>& desktopGaps() {
    // The keys are compared with the facility's module name exactly, case included; a name missing
    // here only loses its reason.
    static const std::map<std::string, std::string> gaps = {
        {"WebView", "the app embeds no web engine to render pages in its window"},
        {"WebViewComponent", "the app embeds no web engine to render pages in its window"},
        {"Assets", "scripts ship their files in the app's Resources folder and read them "
                   "with the file-system module"},
        {"FontLoader", "the window draws game pictures only, with no text renderer to load "
                       "fonts into"},
        {"FontUtils", "the window draws game pictures only, with no text renderer to load "
                      "fonts into"},
        {"SplashScreen", "the app shows no launch screen"},
        {"StatusBar", "a desktop window has no status bar"},
        {"SignIn", "the desktop has no platform sign-in service"},
        {"GestureHandler", "the window delivers keys and game controllers, not touch gestures"},
    };
    return gaps;
}

} // namespace

UnavailableFacility::UnavailableFacility(ScriptFacility facility)
    : facility_(std::move(facility)) {}

void UnavailableFacility::invoke(const std::string& methodName, const Value&, Promise promise) {
    // Each call returns the same static map, so this iterator may be compared with end() below.
    const auto gap = desktopGaps().find(facility_.moduleName);
    // For a method "hide" of "StatusBar" the message starts "StatusBar.hide: " and ends with ": a
    // desktop window has no status bar"; a facility without an entry ends with " yet".
    promise.reject(kRejectionCode, facility_.moduleName + "." + methodName + ": " +
                                       facility_.description + " (" + facility_.moduleName +
                                       ") is not available on the desktop" +
                                       (gap != desktopGaps().end() ? ": " + gap->second : " yet"));
}

void UnavailableFacility::registerUnlessBuilt(const ScriptFacility& facility) {
    auto& registry = ModuleRegistry::shared();
    if (registry.contains(facility.moduleName)) {
        return;
    }
    // The lambda holds its own copy of the facility, since the factory can run after the caller's
    // reference is gone.
    registry.add(facility.moduleName,
                 [facility] { return std::make_shared<UnavailableFacility>(facility); });
}

} // namespace vivo
