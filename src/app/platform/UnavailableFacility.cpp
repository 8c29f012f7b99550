/*
 * Stands in for script facilities that have no module, rejecting each call with a message that
 * names the facility and method.
 */
#include "app/platform/UnavailableFacility.h"

#include "bridge/ModuleRegistry.h"

namespace vivo {

UnavailableFacility::UnavailableFacility(ScriptFacility facility)
    : facility_(std::move(facility)) {}

void UnavailableFacility::invoke(const std::string& methodName, const Value&, Promise promise) {
    promise.reject(kRejectionCode, facility_.moduleName + "." + methodName + ": " +
                                       facility_.description + " (" + facility_.moduleName +
                                       ") is not available on the desktop yet");
}

void UnavailableFacility::registerUnlessBuilt(const ScriptFacility& facility) {
    auto& registry = ModuleRegistry::shared();
    // Modules already registered under the name are kept, so they must be registered before this
    // runs.
    if (registry.contains(facility.moduleName)) {
        return;
    }
    // The facility is captured by value, so the factory does not depend on the caller's object
    // staying alive.
    registry.add(facility.moduleName,
                 [facility] { return std::make_shared<UnavailableFacility>(facility); });
}

} // namespace vivo
