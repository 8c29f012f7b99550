#pragma once

#include "bridge/TaskQueue.h"

#include <thread>

namespace vivo {

// A thread of a facility's own for its disk and CPU work, so neither the
// script thread nor the main thread waits on it. Tasks run in posting order;
// closing drops what has not started and waits for the running one.
class FacilityWorker {
  public:
    FacilityWorker();
    ~FacilityWorker();
    FacilityWorker(const FacilityWorker&) = delete;
    FacilityWorker& operator=(const FacilityWorker&) = delete;

    void post(TaskQueue::Task task);
    void close();

  private:
    TaskQueue queue_;
    std::thread thread_;
};

} // namespace vivo
