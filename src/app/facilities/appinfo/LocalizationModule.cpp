/*
 * Supplies the process's locale settings to scripts, both as module constants and through a
 * promise method; invoke() answers with constants(), so the two share one record shape.
 */
#include "app/facilities/appinfo/LocalizationModule.h"

#include "app/facilities/appinfo/LocaleDescription.h"
#include "bridge/ModuleRegistry.h"

namespace vivo {

namespace {

const ModuleRegistration<LocalizationModule>
    localizationModuleRegistration(LocalizationModule::kModuleName);

} // namespace

std::vector<MethodRecord> LocalizationModule::methodRecords() const {
    return {{"getLocalizationAsync", "getLocalizationAsync", MethodKind::promise}};
}

Value LocalizationModule::constants() const {
    // This class keeps no copy of the record, so each getLocalizationAsync call builds it again.
    const auto locale = describeLocale(LocaleSettings::ofProcess());
    // The first entry of locales doubles as locale, so the list must not be empty here. A missing
    // region becomes an explicit null, which keeps the regionCode key present.
    return {{"locales", locale.locales},
            {"locale", locale.locales.front()},
            {"languageCode", locale.languageCode},
            {"regionCode", locale.regionCode ? Value(*locale.regionCode) : Value(nullptr)},
            {"timezone", locale.timezone},
            {"uses24HourClock", locale.uses24HourClock},
            {"decimalSeparator", locale.decimalSeparator},
            {"digitGroupingSeparator", locale.digitGroupingSeparator}};
}

void LocalizationModule::invoke(const std::string& methodName, const Value&, Promise promise) {
    if (methodName == "getLocalizationAsync") {
        promise.resolve(constants());
    } else {
        rejectUnknownMethod(methodName, promise);
    }
}

} // namespace vivo
