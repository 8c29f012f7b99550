#include "runtime/EnvironmentCallbacks.h"

#include "runtime/ActiveRuntime.h"
#include "runtime/CoreLog.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <cstdarg>

namespace vivo {

bool environmentCallback(unsigned command, void* data) {
    // Held for the whole call, so the runtime outlives the command even when the
    // pointer is emptied meanwhile.
    auto runtime = activeRuntime();
    return runtime != nullptr && runtime->handleEnvironment(command, data);
}

void coreLogCallback(enum retro_log_level level, const char* format, ...) {
    auto runtime = activeRuntime();
    if (runtime == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    auto text = coreLogText(static_cast<int>(level), format, arguments);
    va_end(arguments);
    if (text) {
        runtime->recordCoreLog(std::move(*text));
    }
}

} // namespace vivo
