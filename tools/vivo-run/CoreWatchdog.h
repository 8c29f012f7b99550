#pragma once

#include <chrono>
#include <condition_variable>
#include <iosfwd>
#include <mutex>
#include <thread>

// Ends the process with exit code 3 when a call into the core has not
// returned for `limit`, naming the call on `err`. The main thread is then
// lost to the core: nothing can be stopped or reported cleanly any more.
class CoreWatchdog {
  public:
    // A zero limit watches nothing.
    CoreWatchdog(std::chrono::seconds limit, std::ostream& err);
    ~CoreWatchdog();
    CoreWatchdog(const CoreWatchdog&) = delete;
    CoreWatchdog& operator=(const CoreWatchdog&) = delete;

  private:
    void watch();

    const std::chrono::seconds limit_;
    std::ostream& err_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::thread watcher_;
};
