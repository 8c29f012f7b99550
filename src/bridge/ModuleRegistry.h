#pragma once

#include "bridge/FactoryRegistry.h"
#include "bridge/NativeModule.h"
#include "platform/loop/MainQueue.h"

#include <memory>
#include <string>

namespace vivo {

using ModuleRegistry = FactoryRegistry<NativeModule>;

// Makes a module class known to the bridge when its file is loaded:
//   const ModuleRegistration<MyModule> myModuleRegistration("MyModule");
// A class whose instances are set up on the main queue says so with
//   static constexpr bool kRequiresMainQueueSetup = true;
// and its instances are then made on the main thread as well.
template <typename Module> class ModuleRegistration {
  public:
    explicit ModuleRegistration(const std::string& name) {
        ModuleRegistry::shared().add(name, &make);
    }

  private:
    static std::shared_ptr<NativeModule> make() {
        if constexpr (requires { requires Module::kRequiresMainQueueSetup; }) {
            std::shared_ptr<NativeModule> made;
            MainQueue::main().sync([&made] { made = std::make_shared<Module>(); });
            return made;
        } else {
            return std::make_shared<Module>();
        }
    }
};

} // namespace vivo
