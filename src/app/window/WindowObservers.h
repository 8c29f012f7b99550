#pragma once

#include "app/window/WindowObserver.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vivo {

// Everybody who listens to the app's window, whichever window that is and
// whether it exists yet: modules sign up once and hear every later window.
// An observer is held weakly and leaves when it is destroyed.
class WindowObservers {
  public:
    static WindowObservers& shared();

    void add(std::weak_ptr<WindowObserver> observer);
    // Calls `notify` for each live observer, in the order they were added.
    void forEach(const std::function<void(WindowObserver&)>& notify);

  private:
    std::mutex lock_;
    std::vector<std::weak_ptr<WindowObserver>> observers_;
};

} // namespace vivo
