#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vivo {

// One thread that runs posted tasks in order, so disk work stays off the
// script thread while a script's calls still happen in the order it made
// them. Stopping runs what is queued (writes are not lost) and joins.
class SerialWorker {
  public:
    SerialWorker() = default;
    ~SerialWorker() { stop(); }
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // The thread starts with the first task. After stop(), tasks run inline.
    void post(std::function<void()> task);
    void stop();

  private:
    void drain();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vivo
