#pragma once

#include <memory>

namespace vivo {

class VivoZizEzererevRuntime;

// The process-wide owning reference through which the core's plain callbacks
// reach the runtime. Written only by the run lifecycle, on the main thread.
std::shared_ptr<VivoZizEzererevRuntime> activeRuntime();
void setActiveRuntime(std::shared_ptr<VivoZizEzererevRuntime> runtime);

// The same runtime without taking a share of it, for the callbacks a core
// makes many times per run. Only for a callback that cannot end the run
// itself: the owning reference keeps the runtime alive until the lifecycle,
// on the main thread and outside any core call, lets it go.
VivoZizEzererevRuntime* activeRuntimePointer();

} // namespace vivo
