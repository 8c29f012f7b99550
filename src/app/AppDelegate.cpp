#include "app/AppDelegate.h"

#include "app/GeneratedDependencyProvider.h"
#include "app/ShippedRtp.h"
#include "app/framework/SignInClient.h"
#include "platform/bundle/AppBundle.h"

namespace vivo {

namespace {
const AppDelegateRegistration<AppDelegate> appDelegateRegistration(AppDelegate::kClassName);
} // namespace

bool AppDelegate::didFinishLaunchingWithOptions(Application& application,
                                                const std::optional<Value>& launchOptions) {
    // Launch options arrive keyed by the platform's launch-option keys already.
    const std::optional<Value> options = launchOptions;
    // Before the script can start any game: RTP games need it from their first frame.
    offerShippedRtp(*AppBundle::current());
    auto delegate = std::make_shared<ScriptHostDelegate>();
    auto factory = std::make_shared<ScriptRuntimeFactory>(delegate);
    auto provider = std::make_shared<GeneratedDependencyProvider>();
    delegate->setDependencyProvider(provider);
    scriptHostDelegate_ = delegate;
    scriptRuntimeFactory_ = factory;
    if (!SignInClient::defaultInstance()) {
        SignInClient::configure();
    }
    return notifySubscribersOfLaunch(application, options, provider->appDelegateSubscribers());
}

} // namespace vivo
