#pragma once

#include "bridge/NativeView.h"
#include "bridge/ScriptBridge.h"
#include "bridge/ViewPlacement.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vivo::js {

// The script's mountView: creates a view by name through the bridge and
// places it through the window's placement (when there is one) on the main
// thread, in the order the script asked.
class ViewMounting {
  public:
    // `placement` may be null: views are then created but shown nowhere. It
    // must outlive the main-queue tasks this sends it.
    ViewMounting(JSContextRef context, ScriptBridge& bridge, ViewPlacement* placement);
    ViewMounting(const ViewMounting&) = delete;
    ViewMounting& operator=(const ViewMounting&) = delete;

    // Installs mountView, setViewFrame and unmountView on the prelude's
    // native object; mountView answers a handle for the other two.
    void install(JSObjectRef native);

    // Takes down every view the script still has mounted.
    void unmountAll();

    // Whether the script has mounted a view, even one it took down since.
    bool hasMountedAView() const { return nextHandle_ > 1; }

  private:
    struct Mounted {
        std::shared_ptr<NativeView> view;
        std::optional<uint64_t> mountId;
    };

    uint64_t mount(const std::string& viewName, const ViewFrame& frame);
    void setFrame(uint64_t handle, const ViewFrame& frame);
    void unmount(uint64_t handle);
    // Throws ScriptTypeError unless every side is a finite number.
    ViewFrame frameFrom(JSValueRef value) const;

    JSContextRef context_;
    ScriptBridge& bridge_;
    ViewPlacement* placement_;
    std::map<uint64_t, Mounted> mounted_;
    uint64_t nextHandle_ = 1;
};

} // namespace vivo::js
