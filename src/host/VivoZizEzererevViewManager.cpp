/*
 * Registers the manager under its view name and has the shared runtime create each view, so that
 * the runtime knows it from the start.
 */
#include "host/VivoZizEzererevViewManager.h"

#include "host/VivoZizEzererevRenderView.h"
#include "runtime/VivoZizEzererevRuntime.h"

namespace vivo {

namespace {
const ViewManagerRegistration<VivoZizEzererevViewManager>
    viewManagerRegistration(VivoZizEzererevViewManager::kViewName);
} // namespace

std::shared_ptr<NativeView> VivoZizEzererevViewManager::createView() {
    return VivoZizEzererevRuntime::shared()->createRenderView();
}

} // namespace vivo
