/*
 * Offers the app's identity and folders to scripts as constants, taken from AppInfo::current() at
 * each request. A namespace-scope object registers the module under its name.
 */
#include "app/facilities/appinfo/ApplicationModule.h"

#include "app/facilities/appinfo/AppInfo.h"
#include "bridge/ModuleRegistry.h"

namespace vivo {

namespace {

const ModuleRegistration<ApplicationModule>
    applicationModuleRegistration(ApplicationModule::kModuleName);

} // namespace

Value ApplicationModule::constants() const {
    const auto info = AppInfo::current();
    return {{"name", info.name},
            {"version", info.version},
            {"build", info.build},
            {"identifier", info.identifier},
            {"platform", AppInfo::kPlatform},
            {"documentDirectory", info.documentFolder},
            {"cacheDirectory", info.cacheFolder}};
}

// methodRecords() is empty, so whatever name arrives is rejected as unknown.
void ApplicationModule::invoke(const std::string& methodName, const Value&, Promise promise) {
    rejectUnknownMethod(methodName, promise);
}

} // namespace vivo
