#pragma once

#include "app/framework/AppDelegateSubscriber.h"
#include "bridge/FactoryRegistry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vivo {

class Application;

// The app delegate's base: hands the app's lifecycle to the app-delegate
// subscribers the build includes.
class AppDelegateBase {
  public:
    virtual ~AppDelegateBase() = default;

    virtual bool didFinishLaunchingWithOptions(Application& application,
                                               const std::optional<Value>& launchOptions) = 0;

  protected:
    // Creates the named subscribers (once) and tells each of the launch;
    // answers true when every one did. A name nobody registered is logged
    // and skipped.
    bool notifySubscribersOfLaunch(Application& application,
                                   const std::optional<Value>& launchOptions,
                                   const std::vector<std::string>& subscriberNames);

  private:
    std::vector<std::shared_ptr<AppDelegateSubscriber>> subscribers_;
};

// App delegate classes by name, as the process entry names its delegate.
using AppDelegateRegistry = FactoryRegistry<AppDelegateBase>;

template <typename Delegate> class AppDelegateRegistration {
  public:
    explicit AppDelegateRegistration(const std::string& name) {
        AppDelegateRegistry::shared().add(name, [] { return std::make_shared<Delegate>(); });
    }
};

} // namespace vivo
