#pragma once

#include "app/window/WindowObserver.h"
#include "bridge/EventEmitter.h"

#include <string>
#include <vector>

namespace vivo {

// Whether the app is in front of the user, for the script layer: the constant
// currentState ("active" or "background") and a "change" event with the new
// state each time it changes.
class AppStateModule : public EventEmitter, public WindowObserver {
  public:
    static constexpr const char* kModuleName = "AppState";

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    // Made and set up on the main thread.
    static constexpr bool kRequiresMainQueueSetup = true;
    bool requiresMainQueueSetup() const override { return kRequiresMainQueueSetup; }
    void setUp() override;
    std::vector<std::string> supportedEvents() const override { return {"change"}; }
    Value constants() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;

    void appStateChanged(AppState state) override;
};

} // namespace vivo
