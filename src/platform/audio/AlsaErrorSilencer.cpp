#include "platform/audio/AlsaErrorSilencer.h"

#include <dlfcn.h>

#include <mutex>

namespace vivo {

namespace {

// ALSA's error handler and its setter, as the library's C interface has them.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void silenceAlsaErrors() {
    static std::once_flag once;
    std::call_once(once, [] {
        // SDL opens the same library later and shares this instance, so the
        // handler holds for it; the library stays loaded for the process.
        void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (alsa == nullptr) {
            return;
        }
        if (auto set =
                reinterpret_cast<AlsaSetErrorHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) {
            set(&dropAlsaError);
        }
    });
}

} // namespace vivo
