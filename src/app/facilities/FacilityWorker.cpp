/*
 * Runs a task queue on one thread; close() may be called again, since a joined thread is no longer
 * joinable.
 */
#include "app/facilities/FacilityWorker.h"

namespace vivo {

FacilityWorker::FacilityWorker() : thread_([this] { queue_.run(); }) {}

FacilityWorker::~FacilityWorker() {
    close();
}

void FacilityWorker::post(TaskQueue::Task task) {
    queue_.post(std::move(task));
}

void FacilityWorker::close() {
    queue_.close();
    // A thread cannot join itself, so a task calling close() skips the wait.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

} // namespace vivo
