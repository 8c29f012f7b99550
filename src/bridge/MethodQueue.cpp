/*
 * Runs a task queue on its own thread and joins that thread on finish.
 */
#include "bridge/MethodQueue.h"

namespace vivo {

MethodQueue::MethodQueue() : queue_(std::make_shared<TaskQueue>()) {
    thread_ = std::thread([queue = queue_] { queue->run(); });
}

MethodQueue::~MethodQueue() {
    finish();
}

void MethodQueue::finish() {
    queue_->finish();
    // Lets the destructor call finish() again after an explicit call.
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace vivo
