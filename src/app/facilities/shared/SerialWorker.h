#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vivo {

// One thread that runs posted tasks in order, so disk work stays off the
// script thread while a script's calls still happen in the order it made
// them. Stopping never waits for the thread: what is queued still runs
// (writes are not lost), and only the destructor joins, where the app's end
// holds a deadline over it.
class SerialWorker {
  public:
    SerialWorker() = default;
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // The thread starts with the first task. After stop(), tasks still join
    // the queue while the thread runs what is left; once it has ended, they
    // run inline.
    void post(std::function<void()> task);
    // The thread ends once the queue is empty; returns at once.
    void stop();

  private:
    void drain();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    bool draining_ = false;
    std::thread thread_;
};

} // namespace vivo
