/*
 * Checks how rejectionFor builds a code, a message and an optional error record from a method and
 * an error. The method alone sets the code and the fallback message; the error supplies the
 * message when it has one.
 */
#include "host/VivoZizEzererevRejection.h"

#include <gtest/gtest.h>

namespace {

using vivo::Error;
using vivo::RejectingMethod;

TEST(Rejection, CodeIsFixedAndMessageComesFromTheRecordOrTheFallback) {
    const Error missing{"VivoZizEzererev", 100,
                        "Core iOS non trovato (LibretroCore.framework/LibretroCore)."};
    // A default-made record counts as no error: the fallback is used and `error` stays empty.
    const Error unfilled;
    // Without a text the fallback becomes the message, yet the record still goes along, its own
    // message left empty.
    const Error codeOnly{"VivoZizEzererev", 103, ""};
    struct Case {
        RejectingMethod method;
        Error error;
        vivo::VivoZizEzererevRejection expected;
    } cases[] = {
        {RejectingMethod::Start, missing, {"E_LIBRETRO_START", missing.message, missing}},
        {RejectingMethod::Start, unfilled, {"E_LIBRETRO_START", "Errore avvio core", std::nullopt}},
        {RejectingMethod::Start, codeOnly, {"E_LIBRETRO_START", "Errore avvio core", codeOnly}},
        {RejectingMethod::ResumeAfterForeground,
         missing,
         {"E_LIBRETRO_RESUME", missing.message, missing}},
        {RejectingMethod::ResumeAfterForeground,
         unfilled,
         {"E_LIBRETRO_RESUME", "Errore resume core", std::nullopt}},
        {RejectingMethod::RefreshSaveCache,
         missing,
         {"E_LIBRETRO_REFRESH_SAVE", missing.message, missing}},
        {RejectingMethod::RefreshSaveCache,
         unfilled,
         {"E_LIBRETRO_REFRESH_SAVE", "Errore refresh save", std::nullopt}},
    };
    for (const auto& c : cases) {
        const auto rejection = vivo::rejectionFor(c.method, c.error);
        EXPECT_EQ(rejection.code, c.expected.code);
        EXPECT_EQ(rejection.message, c.expected.message) << c.expected.code;
        // ASSERT rather than EXPECT: after a mismatch the lines below could read through an empty
        // optional.
        ASSERT_EQ(rejection.error.has_value(), c.expected.error.has_value()) << c.expected.code;
        if (rejection.error) {
            EXPECT_EQ(rejection.error->code, c.expected.error->code);
            EXPECT_EQ(rejection.error->domain, "VivoZizEzererev");
            EXPECT_EQ(rejection.error->message, c.expected.error->message);
        }
    }
}

} // namespace
