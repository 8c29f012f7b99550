#pragma once

#include <chrono>
#include <functional>
#include <memory>

struct uv_loop_s;

namespace vivo {

// The main thread's work queue, run by a libuv loop. The thread that calls
// bindToCurrentThread() (or first uses main()) becomes the main thread.
class MainQueue {
  public:
    using Task = std::function<void()>;

    static MainQueue& main();

    // Makes the calling thread the main thread; the loop runs only there.
    void bindToCurrentThread();
    bool isMainThread() const;

    void async(Task task);
    // Runs the task on the main thread and blocks until it is done; inline when
    // already there.
    void sync(const Task& task);
    void after(std::chrono::milliseconds delay, Task task);

    // Main thread only. run() turns the loop until stop(); runUntil() until
    // `done` answers true (checked every millisecond at least) or the timeout
    // passes, and answers whether `done` became true.
    void run();
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    void stop();

    uv_loop_s* loop();

    MainQueue();
    ~MainQueue();
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    struct State; // the loop's internals, shared with its libuv callbacks

  private:
    std::unique_ptr<State> state_;
};

} // namespace vivo
