#pragma once

#include "app/window/DesktopWindow.h"
#include "bridge/Promise.h"
#include "platform/loop/MainQueue.h"

#include <functional>
#include <memory>
#include <utility>

namespace vivo {

// Runs `work` with the app's window on the main thread, where the window
// lives; rejects "E_NO_WINDOW" when there is none. The script thread does not
// wait for it.
inline void withWindow(Promise promise, std::function<void(DesktopWindow&, const Promise&)> work) {
    MainQueue::main().async([promise = std::move(promise), work = std::move(work)] {
        const auto window = DesktopWindow::current();
        if (!window) {
            promise.reject("E_NO_WINDOW", "The app has no window");
            return;
        }
        work(*window, promise);
    });
}

} // namespace vivo
