#pragma once

#include <atomic>
#include <memory>

namespace vivo {

class VivoZizEzererevRuntime;

// The process-wide owning reference through which the core's plain callbacks
// reach the runtime. Written only by the run lifecycle, on the main thread.
std::shared_ptr<VivoZizEzererevRuntime> activeRuntime();
void setActiveRuntime(std::shared_ptr<VivoZizEzererevRuntime> runtime);

namespace detail {
// Mirrors the owning reference; set and cleared by setActiveRuntime alone.
extern std::atomic<VivoZizEzererevRuntime*> activeRuntimePointer;
} // namespace detail

// The same runtime without taking a share of it, for the callbacks a core
// makes many times per run. Only for a callback that cannot end the run
// itself: the owning reference keeps the runtime alive until the lifecycle,
// on the main thread and outside any core call, lets it go.
inline VivoZizEzererevRuntime* activeRuntimePointer() {
    return detail::activeRuntimePointer.load(std::memory_order_acquire);
}

} // namespace vivo
