#pragma once

#include "bridge/Arguments.h"
#include "bridge/EventEmitter.h"
#include "bridge/MethodTable.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vivo {

// The script layer's door to the game host. It keeps no game state: every
// method forwards to the runtime, asked for afresh at each call, and the
// runtime's save events go on to the script layer as
// "VivoZizEzererevSaveEvent" (and the core's end of the run as
// "VivoZizEzererevCoreExitEvent") while somebody listens.
class VivoZizEzererevModule : public EventEmitter {
  public:
    using RuntimeProvider = std::function<std::shared_ptr<VivoZizEzererevRuntime>()>;

    static constexpr const char* kModuleName = "VivoZizEzererevModule";
    static constexpr const char* kSaveEventName = "VivoZizEzererevSaveEvent";
    // Sent when the core itself ends the run (the player quit the game), so
    // the script can close the app at once rather than at its next poll.
    static constexpr const char* kCoreExitEventName = "VivoZizEzererevCoreExitEvent";

    // `runtime` answers the runtime at each call; tests hand in their own.
    explicit VivoZizEzererevModule(RuntimeProvider runtime = &VivoZizEzererevRuntime::shared);

    std::string moduleName() const override { return kModuleName; }
    std::vector<MethodRecord> methodRecords() const override;
    // Made and set up on the main thread.
    static constexpr bool kRequiresMainQueueSetup = true;
    bool requiresMainQueueSetup() const override { return kRequiresMainQueueSetup; }
    std::vector<std::string> supportedEvents() const override {
        return {kSaveEventName, kCoreExitEventName};
    }
    void invoke(const std::string& methodName, const Value& arguments, Promise promise) override;
    // The app is ending: a running game stops, so its last save is scanned
    // and reported while the script layer still listens, and no later call
    // starts or resumes one ("start" and "resumeAfterForeground" reject).
    void invalidate() override;

    bool hasListeners() const { return hasListeners_.load(); }
    void setHasListeners(bool value) { hasListeners_.store(value); }

  protected:
    void startObserving() override;
    void stopObserving() override;

  private:
    using Method = MemberMethod<VivoZizEzererevModule>;
    static const std::vector<Method>& methods();

    void addListenerMethod(const Arguments& arguments, const Promise& promise);
    void removeListenersMethod(const Arguments& arguments, const Promise& promise);
    void init(const Arguments& arguments, const Promise& promise);
    void start(const Arguments& arguments, const Promise& promise);
    void stop(const Arguments& arguments, const Promise& promise);
    void pauseForBackground(const Arguments& arguments, const Promise& promise);
    void resumeAfterForeground(const Arguments& arguments, const Promise& promise);
    void setButtonState(const Arguments& arguments, const Promise& promise);
    void setKeyboardKey(const Arguments& arguments, const Promise& promise);
    void setColorMode(const Arguments& arguments, const Promise& promise);
    void setFastMultiplier(const Arguments& arguments, const Promise& promise);
    void refreshSaveCache(const Arguments& arguments, const Promise& promise);
    void getStatus(const Arguments& arguments, const Promise& promise);

    // Runs a start or a resume on the main thread, unless the app's end has
    // stopped the game there first: then answers false without an error.
    bool unlessEnded(const std::function<bool()>& operation);

    // Runs on whatever thread the runtime reports a save on.
    void forwardSaveEvent(const std::optional<SaveEventRecord>& record);

    RuntimeProvider runtime_;
    // Written by the observe hooks on the method queue, read by the save
    // handler and by the main-queue task that sends the event.
    std::atomic<bool> hasListeners_{false};
    // Main thread only: set by invalidate(), read where starts are decided.
    bool ended_ = false;
};

} // namespace vivo
