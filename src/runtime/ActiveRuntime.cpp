#include "runtime/ActiveRuntime.h"

namespace vivo {

namespace detail {
std::atomic<VivoZizEzererevRuntime*> activeRuntimePointer{nullptr};
} // namespace detail

namespace {
std::shared_ptr<VivoZizEzererevRuntime> active;
} // namespace

std::shared_ptr<VivoZizEzererevRuntime> activeRuntime() {
    return active;
}

void setActiveRuntime(std::shared_ptr<VivoZizEzererevRuntime> runtime) {
    // The plain pointer never names a runtime the owning reference has let go.
    detail::activeRuntimePointer.store(nullptr, std::memory_order_release);
    active = std::move(runtime);
    detail::activeRuntimePointer.store(active.get(), std::memory_order_release);
}

} // namespace vivo
