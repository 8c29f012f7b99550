/*
 * Creates the launch subscribers from the registry by name, keeps them for the delegate's lifetime
 * and combines their answers.
 */
#include "app/framework/AppDelegateBase.h"

#include "platform/log/SystemLog.h"

namespace vivo {

bool AppDelegateBase::notifySubscribersOfLaunch(Application& application,
                                                const std::optional<Value>& launchOptions,
                                                const std::vector<std::string>& subscriberNames) {
    // Once one subscriber exists, later calls reuse the list and ignore the names they are given.
    if (subscribers_.empty()) {
        for (const auto& name : subscriberNames) {
            if (auto subscriber = AppDelegateSubscriberRegistry::shared().create(name)) {
                subscribers_.push_back(std::move(subscriber));
            } else {
                systemLog("[App] no app-delegate subscriber named " + name);
            }
        }
    }
    // Starts true so that a launch without subscribers goes on; a single false answer then holds
    // to the end.
    bool answer = true;
    for (const auto& subscriber : subscribers_) {
        // Every subscriber hears the launch, whatever the others answered.
        answer = subscriber->didFinishLaunchingWithOptions(application, launchOptions) && answer;
    }
    return answer;
}

} // namespace vivo
