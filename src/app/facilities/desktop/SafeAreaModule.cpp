#include "app/facilities/desktop/SafeAreaModule.h"

#include "app/window/DesktopWindow.h"
#include "bridge/ModuleRegistry.h"

namespace vivo {

namespace {

const ModuleRegistration<SafeAreaModule> safeAreaModuleRegistration(SafeAreaModule::kModuleName);

Value zeroInsets() {
    return {{"top", 0}, {"right", 0}, {"bottom", 0}, {"left", 0}};
}

} // namespace

std::vector<MethodRecord> SafeAreaModule::methodRecords() const {
    return {{"getSafeAreaInsets", "getSafeAreaInsets", MethodKind::promise}};
}

Value SafeAreaModule::constants() const {
    // The frame is the window's content area; its size is the script's to
    // read from the window module, so this one is the origin-only frame.
    return {
        {"initialWindowMetrics",
         {{"insets", zeroInsets()}, {"frame", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 0}}}}}};
}

void SafeAreaModule::invoke(const std::string& methodName, const Value&, Promise promise) {
    if (methodName == "getSafeAreaInsets") {
        promise.resolve(zeroInsets());
    } else {
        rejectUnknownMethod(methodName, promise);
    }
}

} // namespace vivo
