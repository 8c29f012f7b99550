#pragma once

#include "bridge/FactoryRegistry.h"
#include "bridge/NativeModule.h"

#include <string>

namespace vivo {

using ModuleRegistry = FactoryRegistry<NativeModule>;

// Makes a module class known to the bridge when its file is loaded:
//   const ModuleRegistration<MyModule> registration("MyModule");
template <typename Module> class ModuleRegistration {
  public:
    explicit ModuleRegistration(const std::string& name) {
        ModuleRegistry::shared().add(name, [] { return std::make_shared<Module>(); });
    }
};

} // namespace vivo
