/*
 * Opens the app's window and starts the script module in it. The factory, the module name and the
 * window's other holder all come from the application's current delegate, which must therefore be
 * set beforehand.
 */
#include "app/framework/SceneDelegateBase.h"

#include "app/facilities/appinfo/AppInfo.h"
#include "app/framework/AppDelegateBase.h"
#include "app/framework/Application.h"
#include "app/framework/ScriptRuntimeFactory.h"
#include "app/framework/ScriptRuntimeFactoryProvider.h"
#include "app/window/DesktopWindow.h"

#include <iostream>

namespace vivo {

bool SceneDelegateBase::sceneWillConnect(Application& application,
                                         const std::optional<Value>& connectionOptions) {
    auto provider = std::dynamic_pointer_cast<ScriptRuntimeFactoryProvider>(application.delegate());
    // Checked before the window is created, so a delegate that cannot start a script opens no
    // window.
    if (!provider || !provider->scriptRuntimeFactory()) {
        std::cerr << "vivo-app: the app delegate provides no script runtime factory\n";
        return false;
    }
    std::string error;
    auto window =
        DesktopWindow::create(AppInfo::current().name, DesktopWindow::kDefaultSize, &error);
    if (!window) {
        std::cerr << "vivo-app: cannot open the window: " << error << '\n';
        return false;
    }
    // Closing the window ends the app the orderly way, as a clean exit.
    window->setCloseHandler([&application] { application.terminate(0); });
    // The window is made current and given to the provider before the runtime starts, so script
    // code that runs at once finds it in place. The runtime itself gets only a plain pointer.
    DesktopWindow::setCurrent(window);
    provider->setWindow(window);
    provider->scriptRuntimeFactory()->startScriptRuntime(provider->moduleName(), window.get(),
                                                         connectionOptions);
    // After the script runtime's own end: the script may use the window until then.
    application.addTerminationStep([](std::function<void()> done) {
        // Drops the current-window reference, then reports this step as finished through done().
        DesktopWindow::setCurrent(nullptr);
        done();
    });
    return true;
}

} // namespace vivo
