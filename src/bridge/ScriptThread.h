#pragma once

#include "bridge/TaskQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vivo {

// The thread on which the script layer runs, with its own task queue: sync
// module methods are invoked there, and the answers of the others (which run
// on their modules' own queues) and events reach the script layer through it.
class ScriptThread {
  public:
    ScriptThread();
    // Closes the queue (dropping tasks not yet run) and waits for the thread.
    ~ScriptThread();
    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;

    void post(TaskQueue::Task task) { queue_->post(std::move(task)); }
    bool isCurrent() const { return queue_->isCurrent(); }
    // See TaskQueue::runUntil: for script code that waits for an answer.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return queue_->runUntil(done, timeout);
    }

    // The queue alone, for senders that may outlive this object: posts after
    // the thread has ended are dropped.
    std::shared_ptr<TaskQueue> queue() const { return queue_; }

  private:
    std::shared_ptr<TaskQueue> queue_;
    std::thread thread_;
};

} // namespace vivo
