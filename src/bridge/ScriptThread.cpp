#include "bridge/ScriptThread.h"

namespace vivo {

ScriptThread::ScriptThread() : queue_(std::make_shared<TaskQueue>()) {
    thread_ = std::thread([queue = queue_] { queue->run(); });
}

ScriptThread::~ScriptThread() {
    queue_->close();
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Destroyed by one of its own tasks: the thread ends when that task returns.
        thread_.detach();
    } else {
        thread_.join();
    }
}

} // namespace vivo
