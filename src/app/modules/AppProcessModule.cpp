/*
 * Gives the script layer a snapshot of the process as constants and one method that ends the app.
 * The constants are gathered from the application, the environment and the bundle when asked for;
 * exit turns its argument into a status and hands that to the application's termination.
 */
#include "app/modules/AppProcessModule.h"

#include "app/framework/Application.h"
#include "bridge/Arguments.h"
#include "bridge/ModuleRegistry.h"
#include "platform/bundle/AppBundle.h"

extern char** environ;

namespace vivo {

namespace {

const ModuleRegistration<AppProcessModule>
    appProcessModuleRegistration(AppProcessModule::kModuleName);

Value environmentRecord() {
    Value record = Value::object();
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        // The split is at the first '=', so "A=b=c" gives A the value "b=c" and "A=" gives it an
        // empty string. An entry with no '=' or with nothing before it is skipped.
        if (equals != std::string::npos && equals > 0) {
            record[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    return record;
}

} // namespace

std::vector<MethodRecord> AppProcessModule::methodRecords() const {
    return {{"exit", "exit:(number)code", MethodKind::fireAndForget}};
}

Value AppProcessModule::constants() const {
    const auto resources = AppBundle::current()->resourcePath();
    // Without a resource path the key is still present, with a null value.
    return {{"argv", Application::shared().scriptArguments()},
            {"env", environmentRecord()},
            {"resourcePath", resources ? Value(*resources) : Value(nullptr)}};
}

int AppProcessModule::exitStatusFor(int64_t code) {
    // The range is tested on the 64-bit value, so the cast cannot alter it: 255 stays 255, while
    // 256 and -1 become 1.
    return code >= 0 && code <= 255 ? static_cast<int>(code) : 1;
}

void AppProcessModule::invoke(const std::string& methodName, const Value& arguments,
                              Promise promise) {
    if (methodName != "exit") {
        rejectUnknownMethod(methodName, promise);
        return;
    }
    const Arguments read(arguments);
    // A null code counts as success and ends the app with 0.
    const int status = read.at(0).is_null() ? 0 : exitStatusFor(read.int64(0));
    // Answered before the termination starts, because that takes the script runtime down.
    promise.resolve(nullptr);
    Application::shared().terminate(status);
}

} // namespace vivo
