#include "runtime/ActiveRuntime.h"

#include <atomic>

namespace vivo {

namespace {
std::shared_ptr<VivoZizEzererevRuntime> active;
std::atomic<VivoZizEzererevRuntime*> activePointer{nullptr};
} // namespace

std::shared_ptr<VivoZizEzererevRuntime> activeRuntime() {
    return active;
}

VivoZizEzererevRuntime* activeRuntimePointer() {
    return activePointer.load(std::memory_order_acquire);
}

void setActiveRuntime(std::shared_ptr<VivoZizEzererevRuntime> runtime) {
    // The plain pointer never names a runtime the owning reference has let go.
    activePointer.store(nullptr, std::memory_order_release);
    active = std::move(runtime);
    activePointer.store(active.get(), std::memory_order_release);
}

} // namespace vivo
