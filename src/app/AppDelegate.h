#pragma once

#include "app/ScriptHostDelegate.h"
#include "app/framework/AppDelegateBase.h"
#include "app/framework/ScriptRuntimeFactory.h"
#include "app/framework/ScriptRuntimeFactoryProvider.h"

#include <memory>

namespace vivo {

// The app's delegate: at launch it offers the shipped RTP to the games, sets
// up the script runtime's factory and the sign-in client, then lets the
// app-delegate subscribers hear the launch.
// The window and the script runtime come later, when the scene connects.
class AppDelegate : public AppDelegateBase, public ScriptRuntimeFactoryProvider {
  public:
    static constexpr const char* kClassName = "AppDelegate";
    static constexpr const char* kModuleName = "main";

    bool didFinishLaunchingWithOptions(Application& application,
                                       const std::optional<Value>& launchOptions) override;

    std::shared_ptr<DesktopWindow> window() const override { return window_; }
    void setWindow(std::shared_ptr<DesktopWindow> window) override { window_ = std::move(window); }
    std::shared_ptr<ScriptRuntimeFactory> scriptRuntimeFactory() const override {
        return scriptRuntimeFactory_;
    }
    std::string moduleName() const override { return kModuleName; }

    std::shared_ptr<ScriptHostDelegate> scriptHostDelegate() const { return scriptHostDelegate_; }

  private:
    std::shared_ptr<DesktopWindow> window_;
    std::shared_ptr<ScriptHostDelegate> scriptHostDelegate_;
    std::shared_ptr<ScriptRuntimeFactory> scriptRuntimeFactory_;
};

} // namespace vivo
