#pragma once

#include "app/window/WindowObserver.h"
#include "bridge/Arguments.h"
#include "bridge/EventEmitter.h"
#include "bridge/MethodTable.h"

#include <string>
#include <vector>

namespace vivo {

// The script layer's hold on the app's window: its size, fullscreen, a
// picture of what it shows, and "resize" events. Every method answers on the
// main thread, and rejects "E_NO_WINDOW" while the app has no window.
class AppWindowModule : public EventEmitter, public WindowObserver {
  public:
    static constexpr const char* kModuleName = "AppWindow";
    // A side longer than any display's: beyond it a window (and a capture of
    // it) would cost gigabytes.
    static constexpr int kMaxSide = 8192;

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    // Made and set up on the main thread.
    static constexpr bool kRequiresMainQueueSetup = true;
    bool requiresMainQueueSetup() const override { return kRequiresMainQueueSetup; }
    void setUp() override;
    std::vector<std::string> supportedEvents() const override { return {"resize"}; }
    Value constants() const override;
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;

    void windowResized(WindowSize size) override;

  private:
    using Method = MemberMethod<AppWindowModule>;
    static const std::vector<Method>& methods();

    void getSize(const Arguments& arguments, const Promise& promise);
    void setSize(const Arguments& arguments, const Promise& promise);
    void setFullscreen(const Arguments& arguments, const Promise& promise);
    void capture(const Arguments& arguments, const Promise& promise);
};

} // namespace vivo
