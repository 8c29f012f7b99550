#include "app/AppDelegateSubscribers.h"

#include "app/framework/AppDelegateSubscriber.h"

namespace vivo {

namespace {

// Lets the launch go on; the desktop gives it nothing to prepare.
class LaunchReadySubscriber : public AppDelegateSubscriber {
  public:
    bool didFinishLaunchingWithOptions(Application&, const std::optional<Value>&) override {
        return true;
    }
};

const AppDelegateSubscriberRegistration<LaunchReadySubscriber>
    backgroundTransfers(kBackgroundTransfersSubscriber);
const AppDelegateSubscriberRegistration<LaunchReadySubscriber>
    incomingLinks(kIncomingLinksSubscriber);
const AppDelegateSubscriberRegistration<LaunchReadySubscriber>
    launchSplash(kLaunchSplashSubscriber);

} // namespace

} // namespace vivo
