#pragma once

#include <memory>

namespace vivo {

class VivoZizEzererevRuntime;

// The process-wide owning reference through which the core's plain callbacks
// reach the runtime. Written only by the run lifecycle, on the main thread.
std::shared_ptr<VivoZizEzererevRuntime> activeRuntime();
void setActiveRuntime(std::shared_ptr<VivoZizEzererevRuntime> runtime);

} // namespace vivo
