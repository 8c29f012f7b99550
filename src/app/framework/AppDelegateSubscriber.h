#pragma once

#include "bridge/FactoryRegistry.h"
#include "bridge/Value.h"

#include <optional>
#include <string>

namespace vivo {

class Application;

// Native code that hears the app's lifecycle through the app delegate base,
// without the app delegate knowing it.
class AppDelegateSubscriber {
  public:
    virtual ~AppDelegateSubscriber() = default;

    // Answers whether the launch may go on.
    virtual bool didFinishLaunchingWithOptions(Application& application,
                                               const std::optional<Value>& launchOptions) = 0;
};

using AppDelegateSubscriberRegistry = FactoryRegistry<AppDelegateSubscriber>;

template <typename Subscriber> class AppDelegateSubscriberRegistration {
  public:
    explicit AppDelegateSubscriberRegistration(const std::string& name) {
        AppDelegateSubscriberRegistry::shared().add(name,
                                                    [] { return std::make_shared<Subscriber>(); });
    }
};

} // namespace vivo
