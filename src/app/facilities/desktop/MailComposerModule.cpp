/*
 * Answers mail calls on a platform without a composer: availability resolves to false rather than
 * rejecting, so scripts can ask first, and composing always rejects.
 */
#include "app/facilities/desktop/MailComposerModule.h"

#include "bridge/ModuleRegistry.h"

namespace vivo {

namespace {

const ModuleRegistration<MailComposerModule>
    mailComposerModuleRegistration(MailComposerModule::kModuleName);

} // namespace

std::vector<MethodRecord> MailComposerModule::methodRecords() const {
    return {{"isAvailable", "isAvailable", MethodKind::promise},
            {"composeAsync", "composeAsync:(object)options", MethodKind::promise}};
}

// The arguments are ignored, so composeAsync gives the same E_UNAVAILABLE whatever options it
// receives.
void MailComposerModule::invoke(const std::string& methodName, const Value&, Promise promise) {
    if (methodName == "isAvailable") {
        promise.resolve(false);
    } else if (methodName == "composeAsync") {
        promise.reject("E_UNAVAILABLE", "mail is not available");
    } else {
        rejectUnknownMethod(methodName, promise);
    }
}

} // namespace vivo
