#pragma once

#include "bridge/TaskQueue.h"

#include <memory>
#include <thread>

namespace vivo {

// The queue one module's script calls run on: a thread of its own, neither
// the script thread nor the main thread, so a method that waits (for the main
// thread, a device, the disk) holds up neither. Calls run in the order made.
class MethodQueue {
  public:
    MethodQueue();
    // finish(), when not done yet.
    ~MethodQueue();
    MethodQueue(const MethodQueue&) = delete;
    MethodQueue& operator=(const MethodQueue&) = delete;

    void post(TaskQueue::Task task) { queue_->post(std::move(task)); }

    // Runs the calls already queued, then ends the thread; later calls are
    // dropped. A call may wait for the main thread: call this while the main
    // loop still turns, or from it when nothing is queued.
    void finish();

  private:
    std::shared_ptr<TaskQueue> queue_;
    std::thread thread_;
};

} // namespace vivo
