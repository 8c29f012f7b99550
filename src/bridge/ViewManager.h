#pragma once

#include "bridge/FactoryRegistry.h"
#include "bridge/NativeView.h"

#include <memory>
#include <string>

namespace vivo {

// Supplies the native views of one kind that the script layer mounts by name.
class ViewManager {
  public:
    virtual ~ViewManager() = default;

    // The view name the script layer mounts.
    virtual std::string moduleName() const = 0;
    // A new view for each mounted element; the bridge calls it on the main thread.
    virtual std::shared_ptr<NativeView> createView() = 0;
};

using ViewManagerRegistry = FactoryRegistry<ViewManager>;

// Makes a view manager class known to the bridge when its file is loaded.
template <typename Manager> class ViewManagerRegistration {
  public:
    explicit ViewManagerRegistration(const std::string& name) {
        ViewManagerRegistry::shared().add(name, [] { return std::make_shared<Manager>(); });
    }
};

} // namespace vivo
