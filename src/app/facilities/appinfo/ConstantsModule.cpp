/*
 * Gives scripts a fixed set of device constants, with only the app's name and version looked up
 * through AppInfo::current(). A namespace-scope object registers the module.
 */
#include "app/facilities/appinfo/ConstantsModule.h"

#include "app/facilities/appinfo/AppInfo.h"
#include "bridge/ModuleRegistry.h"

namespace vivo {

namespace {

const ModuleRegistration<ConstantsModule> constantsModuleRegistration(ConstantsModule::kModuleName);

} // namespace

Value ConstantsModule::constants() const {
    const auto info = AppInfo::current();
    return {{"appName", info.name},           {"appVersion", info.version},
            {"platform", AppInfo::kPlatform}, {"statusBarHeight", 0},
            {"systemFonts", Value::array()},  {"isDevice", true}};
}

// The module lists no methods, so each call is rejected through the promise.
void ConstantsModule::invoke(const std::string& methodName, const Value&, Promise promise) {
    rejectUnknownMethod(methodName, promise);
}

} // namespace vivo
