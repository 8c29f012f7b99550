/*
 * Translates a failed runtime operation into the code, message and optional error record that a
 * script promise is rejected with.
 */
#include "host/VivoZizEzererevRejection.h"

namespace vivo {

namespace {

struct Fixed {
    const char* code;
    const char* fallbackMessage;
};

Fixed fixedFor(RejectingMethod method) {
    switch (method) {
    case RejectingMethod::Start:
        return {"E_LIBRETRO_START", "Errore avvio core"};
    case RejectingMethod::ResumeAfterForeground:
        return {"E_LIBRETRO_RESUME", "Errore resume core"};
    case RejectingMethod::RefreshSaveCache:
        return {"E_LIBRETRO_REFRESH_SAVE", "Errore refresh save"};
    }
    // Reached only by a value outside the enum. The switch has no default label, so compilers can
    // warn when a new enumerator lacks its case.
    return {"E_LIBRETRO_START", "Errore avvio core"};
}

} // namespace

VivoZizEzererevRejection rejectionFor(RejectingMethod method, const Error& error) {
    const auto fixed = fixedFor(method);
    // Every failure code is non-zero; a record still at its defaults was not filled.
    const bool filled = error.code != 0 || !error.message.empty();
    VivoZizEzererevRejection rejection;
    rejection.code = fixed.code;
    // Message and record are decided separately: code 5 with an empty message gives the fallback
    // text and still attaches the record.
    rejection.message = error.message.empty() ? fixed.fallbackMessage : error.message;
    if (filled) {
        rejection.error = error;
    }
    return rejection;
}

} // namespace vivo
