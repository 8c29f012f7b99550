/* Control functions of the scriptable test core. Tests reach them by dlopen of
 * the same library file the host loads (the loader answers the same handle, so
 * both see one state) and dlsym; decltype(&testcore_reset) gives the type.
 *
 * The call log holds one line per call the host made into the core, in order:
 * the entry point names ("retro_set_environment", "retro_init",
 * "retro_load_game(<path>)" with "" for a null path, "retro_run", ...) and the
 * core's own registered callbacks ("frame_time(<usec>)", "audio_callback",
 * "audio_set_state(0|1)").
 *
 * Change settings while no entry point is running, or from the hook (entry
 * points read them after it returns); the call log, the run count and the load
 * record may be read from any thread. */
#ifndef VIVO_TESTCORE_CONTROL_H
#define VIVO_TESTCORE_CONTROL_H

#include "libretro/libretro.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TESTCORE_API __attribute__((visibility("default")))

/* Called after every call-log entry is written, with that entry, on the thread
 * of the call; lets a test act from inside an entry point. */
typedef void (*testcore_hook_t)(const char* entry, void* context);

/* Forgets the call log, the run count, the load record, the audio sample
 * numbering, where the core stands in the libretro order and every setting
 * below (hook included). What the host handed over (its callbacks, the log
 * interface) stays, so a core held by a host keeps working. */
TESTCORE_API void testcore_reset(void);

/* The call log joined by "\n", without a trailing one; "" when empty. The text
 * stays valid until the next testcore_calls. */
TESTCORE_API const char* testcore_calls(void);
/* retro_run calls since the last reset. */
TESTCORE_API unsigned testcore_run_count(void);

/* What retro_get_system_info answers. Texts are copied; a null text is
 * answered as null. Defaults: "TestCore", "1.0", "ldb|zip", true. */
TESTCORE_API void testcore_set_system_info(const char* name, const char* version,
                                           const char* extensions, bool need_fullpath);
/* timing.fps and timing.sample_rate of retro_get_system_av_info; defaults 60.0
 * and 48000.0. The geometry is the video setting's, 320x240 without one. */
TESTCORE_API void testcore_set_av_info(double fps, double sample_rate);
/* The geometry retro_get_system_av_info declares instead of the video
 * setting's (0 in every field: none declared). */
TESTCORE_API void testcore_set_geometry(unsigned base_width, unsigned base_height,
                                        unsigned max_width, unsigned max_height);

/* retro_load_game answers false for a path ending with suffix ("" matches every
 * path, a null path counts as ""). Suffixes add up until reset. */
TESTCORE_API void testcore_fail_load_for_suffix(const char* suffix);

/* The last retro_load_game record: its path (null when none was given; valid
 * until the next load or reset), size, whether data was non-null, and up to the
 * first 64 bytes of the data. testcore_last_load_bytes copies at most max of
 * them into out and answers how many it copied. */
TESTCORE_API const char* testcore_last_load_path(void);
TESTCORE_API size_t testcore_last_load_size(void);
TESTCORE_API bool testcore_last_load_had_data(void);
TESTCORE_API size_t testcore_last_load_bytes(unsigned char* out, size_t max);

/* The callbacks the host handed to the setters (null until then), and the log
 * function the core fetched with command 27 in retro_init (null when refused,
 * and again after retro_deinit). */
TESTCORE_API retro_environment_t testcore_environment(void);
TESTCORE_API retro_video_refresh_t testcore_video_refresh(void);
TESTCORE_API retro_audio_sample_t testcore_audio_sample(void);
TESTCORE_API retro_audio_sample_batch_t testcore_audio_sample_batch(void);
TESTCORE_API retro_input_poll_t testcore_input_poll(void);
TESTCORE_API retro_input_state_t testcore_input_state(void);
TESTCORE_API retro_log_printf_t testcore_log_interface(void);

/* During retro_load_game (before it answers, whether or not it fails), register
 * the core's frame-time callback with reference (command 21) and/or its audio
 * callback with its set-state function (command 22). */
TESTCORE_API void testcore_register_callbacks_in_load(bool frame_time, bool audio,
                                                      int64_t reference);

/* At the end of the n-th retro_run since reset (1-based), ask SHUTDOWN
 * (command 7). 0: never (default). */
TESTCORE_API void testcore_shutdown_during_run(unsigned n);
/* A retro_load_game that fails asks SHUTDOWN before it answers. */
TESTCORE_API void testcore_shutdown_on_failed_load(bool shutdown);

/* With width > 0: retro_load_game declares pixel_format (command 10) and every
 * retro_run hands the video refresh callback a frame of width x height and
 * pitch, pitch * height bytes all equal to fill. A frame of no bytes (pitch or
 * height 0) is handed over as a null pointer, the libretro "show the previous
 * frame again". Width 0: no video (default). */
TESTCORE_API void testcore_set_video(unsigned width, unsigned height, size_t pitch,
                                     unsigned pixel_format, unsigned char fill);

/* With width > 0: every retro_run hands the video refresh callback the bytes
 * of the video setting (without one, 64 bytes of its own) but claims this
 * width, height and pitch instead, like a faulty core whose frame is smaller
 * than it says. Width 0: off (default). */
TESTCORE_API void testcore_claim_video(unsigned width, unsigned height, size_t pitch);

/* With frames > 0: every retro_run, or every audio_callback call once the host
 * accepted the audio callback, hands that many stereo frames to the batch
 * callback. Frame k since reset holds left 2k and right 2k+1 (as int16, so the
 * numbering wraps at 65536). 0: no audio (default). */
TESTCORE_API void testcore_set_audio_batch(size_t frames);

/* Every retro_run calls the log interface with level and format_text as the
 * format, without arguments (text copied). A null text turns it off (default). */
TESTCORE_API void testcore_log_during_run(int level, const char* format_text);

/* With true, a call out of the libretro order writes "test core: <entry>
 * called <why>" to stderr and aborts, as the interpreter core crashes on one:
 * retro_init while initialised; retro_deinit before retro_init or while a game
 * is loaded; retro_load_game before retro_init or while a game is loaded;
 * retro_unload_game, retro_run, retro_get_system_av_info,
 * EasyRpg_RefreshSaveFromHost, frame_time and audio_callback without a loaded
 * game; audio_set_state before retro_init. False: calls in any order (default).
 * The order is followed from the last reset on. */
TESTCORE_API void testcore_abort_out_of_order(bool abort_on_fault);

/* Installs hook with its context; null removes it (default). */
TESTCORE_API void testcore_set_hook(testcore_hook_t hook, void* context);

/* Every control function above, for binding them all by name:
 * X(reset) stands for testcore_reset. */
#define TESTCORE_CONTROL_FUNCTIONS(X)                                                              \
    X(reset)                                                                                       \
    X(calls)                                                                                       \
    X(run_count)                                                                                   \
    X(set_system_info)                                                                             \
    X(set_av_info)                                                                                 \
    X(set_geometry)                                                                                \
    X(fail_load_for_suffix)                                                                        \
    X(last_load_path)                                                                              \
    X(last_load_size)                                                                              \
    X(last_load_had_data)                                                                          \
    X(last_load_bytes)                                                                             \
    X(environment)                                                                                 \
    X(video_refresh)                                                                               \
    X(audio_sample)                                                                                \
    X(audio_sample_batch)                                                                          \
    X(input_poll)                                                                                  \
    X(input_state)                                                                                 \
    X(log_interface)                                                                               \
    X(register_callbacks_in_load)                                                                  \
    X(shutdown_during_run)                                                                         \
    X(shutdown_on_failed_load)                                                                     \
    X(set_video)                                                                                   \
    X(claim_video)                                                                                 \
    X(set_audio_batch)                                                                             \
    X(log_during_run)                                                                              \
    X(abort_out_of_order)                                                                          \
    X(set_hook)

#ifdef __cplusplus
}
#endif

#endif
