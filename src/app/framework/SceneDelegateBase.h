#pragma once

#include "bridge/FactoryRegistry.h"
#include "bridge/Value.h"

#include <optional>
#include <string>

namespace vivo {

class Application;

// The scene delegate's base: when the app's window scene connects it creates
// the window, hands it to the app delegate, and has the app delegate's
// script runtime factory start the script module in it.
class SceneDelegateBase {
  public:
    virtual ~SceneDelegateBase() = default;

    // Main thread. False (with a message on stderr) when no window could be made.
    virtual bool sceneWillConnect(Application& application,
                                  const std::optional<Value>& connectionOptions);
};

// Scene delegate classes by name, as the app's scene configuration names one.
using SceneDelegateRegistry = FactoryRegistry<SceneDelegateBase>;

template <typename Delegate> class SceneDelegateRegistration {
  public:
    explicit SceneDelegateRegistration(const std::string& name) {
        SceneDelegateRegistry::shared().add(name, [] { return std::make_shared<Delegate>(); });
    }
};

} // namespace vivo
