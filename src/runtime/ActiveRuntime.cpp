#include "runtime/ActiveRuntime.h"

namespace vivo {

namespace {
std::shared_ptr<VivoZizEzererevRuntime> active;
} // namespace

std::shared_ptr<VivoZizEzererevRuntime> activeRuntime() {
    return active;
}

void setActiveRuntime(std::shared_ptr<VivoZizEzererevRuntime> runtime) {
    active = std::move(runtime);
}

} // namespace vivo
