/* A libretro core whose behaviour tests choose and that logs every call the host
 * makes into it. Variants leave entry points out by compile definition:
 *   VIVO_TESTCORE_WITHOUT_AUDIO_SAMPLE  no retro_set_audio_sample
 *   VIVO_TESTCORE_WITHOUT_AUDIO_BATCH   no retro_set_audio_sample_batch
 *   VIVO_TESTCORE_WITHOUT_INFO          no retro_get_system_info,
 *                                       retro_get_system_av_info,
 *                                       EasyRpg_RefreshSaveFromHost
 *   VIVO_TESTCORE_WITHOUT_RUN           no retro_run
 * and others misbehave the same way for every host:
 *   VIVO_TESTCORE_STUCK_IN_LOAD         retro_load_game never returns
 *   VIVO_TESTCORE_STUCK_IN_RUN          retro_run never returns
 *
 * Every variant can also be told to abort on a call out of the libretro order,
 * as the interpreter core crashes on one (testcore_abort_out_of_order).
 *
 * One mutex guards all state; it is never held while calling out (host
 * callbacks call straight back into the core). */
#include "TestCoreControl.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define LOAD_BYTES_KEPT 64
#define DEFAULT_WIDTH 320
#define DEFAULT_HEIGHT 240
#define CLAIM_BYTES 64

/* Behaviour chosen by the tests. */
struct settings {
    char* name;
    char* version;
    char* extensions;
    bool need_fullpath;
    double fps;
    double sample_rate;
    /* When set, retro_get_system_av_info answers geometry as it stands instead of deriving it from
       width and height. */
    bool geometry_set;
    struct retro_game_geometry geometry;
    char** fail_suffixes;
    size_t fail_suffix_count;
    bool register_frame_time;
    bool register_audio;
    int64_t frame_time_reference;
    /* Number of the run, counted from 1, that asks the host for shutdown; 0 means none. */
    unsigned shutdown_on_run;
    bool shutdown_on_failed_load;
    /* A width of 0 means no regular frame: retro_run sends none and retro_load_game announces no
       pixel format. */
    unsigned width;
    unsigned height;
    size_t pitch;
    unsigned pixel_format;
    unsigned char* frame; /* pitch * height bytes, null when that is 0 */
    /* While above 0, the claimed sizes are what the video callback is told, instead of width,
       height and pitch. */
    unsigned claimed_width;
    unsigned claimed_height;
    size_t claimed_pitch;
    size_t audio_frames;
    int log_level;
    char* log_text;
    testcore_hook_t hook;
    void* hook_context;
    bool abort_out_of_order;
};

/* What happened since the last reset. */
struct record {
    char* calls;
    /* Leaves out the terminator, which calls_capacity does include. */
    size_t calls_length;
    size_t calls_capacity;
    /* The last text answered by testcore_calls. It outlives a reset and is freed when a newer
       snapshot replaces it or the library is unloaded. */
    char* calls_snapshot;
    unsigned runs;
    char* load_path;
    size_t load_size;
    bool load_had_data;
    unsigned char load_bytes[LOAD_BYTES_KEPT];
    size_t load_bytes_kept;
    /* Position of the sample ramp, so that a batch carries on where the one before it ended. */
    uint64_t audio_frames_sent;
    /* Where the core stands in the libretro order. */
    bool initialised; /* between retro_init and retro_deinit */
    bool game_loaded; /* between a retro_load_game that succeeded and retro_unload_game */
};

/* What the host handed over; outlives a reset. */
struct host {
    retro_environment_t environment;
    retro_video_refresh_t video;
    retro_audio_sample_t audio_sample;
    retro_audio_sample_batch_t audio_batch;
    retro_input_poll_t input_poll;
    retro_input_state_t input_state;
    retro_log_printf_t log;
    /* Set when the host accepted the audio callback during a load; retro_run then leaves the sound
       to that callback. */
    bool audio_via_callback;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct settings settings;
static struct record record;
static struct host host;

/* Null stays null, and a failed allocation also gives null, so callers cannot tell the two apart. */
static char* copy_text(const char* text) {
    if (text == NULL) {
        return NULL;
    }
    size_t size = strlen(text) + 1;
    char* copy = malloc(size);
    if (copy != NULL) {
        memcpy(copy, text, size);
    }
    return copy;
}

/* Takes no lock; the caller provides it where other threads may be running. Zeroing after the
   frees allows a second call, because free accepts null and the suffix count is then 0. */
static void release_settings(void) {
    free(settings.name);
    free(settings.version);
    free(settings.extensions);
    for (size_t i = 0; i < settings.fail_suffix_count; ++i) {
        free(settings.fail_suffixes[i]);
    }
    free(settings.fail_suffixes);
    free(settings.frame);
    free(settings.log_text);
    memset(&settings, 0, sizeof settings);
}

static void release_record(void) {
    free(record.calls);
    free(record.load_path);
    char* snapshot = record.calls_snapshot; /* may still be in a caller's hands */
    memset(&record, 0, sizeof record);
    record.calls_snapshot = snapshot;
}

/* Leaves host untouched but clears record, so after a reset the core counts as uninitialised and
   without a game, even if the host had called retro_init before. */
static void restore_defaults(void) {
    release_settings();
    release_record();
    settings.name = copy_text("TestCore");
    settings.version = copy_text("1.0");
    settings.extensions = copy_text("ldb|zip");
    settings.need_fullpath = true;
    settings.fps = 60.0;
    settings.sample_rate = 48000.0;
}

/* Runs as the library is loaded, so the defaults are in place before the host's first call. */
__attribute__((constructor)) static void testcore_loaded(void) {
    restore_defaults();
}

/* Frees what the globals own, or a leak checker would see it once the library
 * is unloaded. */
__attribute__((destructor)) static void testcore_unloaded(void) {
    release_settings();
    release_record();
    free(record.calls_snapshot);
    record.calls_snapshot = NULL;
}

/* The caller must hold the lock. Entries are separated by newlines, with none after the last.
   Capacity starts at 256 and doubles until the text fits: with 250 bytes in use, a 10-byte entry
   needs 262, so the buffer grows to 512. If it cannot grow, the entry is dropped and the text so
   far stays intact. */
static void append_call(const char* entry) {
    size_t entry_length = strlen(entry);
    size_t needed = record.calls_length + entry_length + 2; /* separator, terminator */
    if (needed > record.calls_capacity) {
        size_t capacity = record.calls_capacity ? record.calls_capacity : 256;
        while (capacity < needed) {
            capacity *= 2;
        }
        char* grown = realloc(record.calls, capacity);
        if (grown == NULL) {
            return;
        }
        record.calls = grown;
        record.calls_capacity = capacity;
    }
    if (record.calls_length > 0) {
        record.calls[record.calls_length++] = '\n';
    }
    /* The extra byte is the terminator; the next entry's separator overwrites it. */
    memcpy(record.calls + record.calls_length, entry, entry_length + 1);
    record.calls_length += entry_length;
}

/* Records one entry under the lock, then runs the tests' hook on the calling thread with the lock
   released. The hook can therefore use the control functions, which take the same lock, without a
   deadlock. The entry text it receives is valid only until it returns. */
__attribute__((format(printf, 1, 2))) static void log_call(const char* format, ...) {
    char fixed[256];
    char* entry = fixed;
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(fixed, sizeof fixed, format, arguments);
    va_end(arguments);
    if (length < 0) {
        return;
    }
    /* vsnprintf answers the full length even when it cut the text, so an entry of 256 bytes or
       more is formatted again into a buffer that fits. The first pass used up the argument list,
       hence the second va_start. */
    if ((size_t)length >= sizeof fixed) {
        entry = malloc((size_t)length + 1);
        if (entry == NULL) {
            return;
        }
        va_start(arguments, format);
        vsnprintf(entry, (size_t)length + 1, format, arguments);
        va_end(arguments);
    }

    pthread_mutex_lock(&lock);
    append_call(entry);
    /* Read together under the lock, so a hook is not paired with the context of another one. */
    testcore_hook_t hook = settings.hook;
    void* context = settings.hook_context;
    pthread_mutex_unlock(&lock);

    if (hook != NULL) {
        hook(entry, context);
    }
    if (entry != fixed) {
        free(entry);
    }
}

/* Answers a copy, so callers can call the host's functions after the lock is released. Calling
   them with the lock held would deadlock as soon as the host came back into the core. */
static struct host current_host(void) {
    pthread_mutex_lock(&lock);
    struct host copy = host;
    pthread_mutex_unlock(&lock);
    return copy;
}

/* The order flags as read under one lock, for calls that check both. */
struct stage {
    bool initialised;
    bool game_loaded;
};

static struct stage current_stage(void) {
    pthread_mutex_lock(&lock);
    struct stage stage = {record.initialised, record.game_loaded};
    pthread_mutex_unlock(&lock);
    return stage;
}

/* Dies the way the interpreter core does when a host calls it out of order,
 * after saying which call it was; only when the tests asked for it. */
static void out_of_order_unless(bool in_order, const char* entry, const char* why) {
    pthread_mutex_lock(&lock);
    bool strict = settings.abort_out_of_order;
    pthread_mutex_unlock(&lock);
    if (strict && !in_order) {
        fprintf(stderr, "test core: %s called %s\n", entry, why);
        /* abort need not flush open streams, so the message is pushed out first. */
        fflush(stderr);
        abort();
    }
}

static void set_initialised(bool initialised) {
    pthread_mutex_lock(&lock);
    record.initialised = initialised;
    pthread_mutex_unlock(&lock);
}

static void set_game_loaded(bool game_loaded) {
    pthread_mutex_lock(&lock);
    record.game_loaded = game_loaded;
    pthread_mutex_unlock(&lock);
}

/* Keeps the low 16 bits and moves the upper half below zero, so the value already fits before the
   cast: 32767 stays, 32768 becomes -32768, 65535 becomes -1 and 65536 starts again at 0. */
static int16_t wrapped_sample(uint64_t number) {
    int value = (int)(number & 0xFFFFu);
    return (int16_t)(value < 32768 ? value : value - 65536);
}

/* Sends one batch of interleaved stereo frames that form a ramp across batches: frame n holds 2n
   on the left and 2n + 1 on the right, wrapped to 16 bits. After 100 frames the next batch starts
   with 200 and 201, so lost or repeated frames show up as a jump in the numbers. */
static void send_audio(size_t frames) {
    int16_t* samples = malloc(frames * 2 * sizeof *samples);
    if (samples == NULL) {
        return;
    }
    retro_audio_sample_batch_t batch = current_host().audio_batch;
    pthread_mutex_lock(&lock);
    uint64_t first = record.audio_frames_sent;
    /* The range is reserved under the lock before the samples are built, so two threads sending at
       once get different numbers. Without a batch callback nothing is sent and the count stays. */
    if (batch != NULL) {
        record.audio_frames_sent += frames;
    }
    pthread_mutex_unlock(&lock);
    if (batch != NULL) {
        for (size_t k = 0; k < frames; ++k) {
            samples[2 * k] = wrapped_sample(2 * (first + k));
            samples[2 * k + 1] = wrapped_sample(2 * (first + k) + 1);
        }
        batch(samples, frames);
    }
    free(samples);
}

static size_t audio_frames_setting(void) {
    pthread_mutex_lock(&lock);
    size_t frames = settings.audio_frames;
    pthread_mutex_unlock(&lock);
    return frames;
}

/* The core's own callbacks, registered through the environment. */

static void core_frame_time(retro_usec_t usec) {
    /* The order check comes before the logging, here and in the entry points that have one, so a
       call that aborts is not recorded and does not reach the hook. */
    out_of_order_unless(current_stage().game_loaded, "frame_time", "without a loaded game");
    log_call("frame_time(%lld)", (long long)usec);
}

static void core_audio_callback(void) {
    out_of_order_unless(current_stage().game_loaded, "audio_callback", "without a loaded game");
    log_call("audio_callback");
    /* Read after log_call, so a hook can still change the batch size for this very call. */
    size_t frames = audio_frames_setting();
    if (frames > 0) {
        send_audio(frames);
    }
}

static void core_audio_set_state(bool enabled) {
    /* Needs only retro_init, so the host may switch the audio state while a load is still under
       way or after the game is unloaded. */
    out_of_order_unless(current_stage().initialised, "audio_set_state", "before retro_init");
    log_call("audio_set_state(%d)", enabled ? 1 : 0);
}

/* Entry points. Each stores what it was given before logging, so a hook sees
 * it. */

TESTCORE_API void retro_set_environment(retro_environment_t callback) {
    pthread_mutex_lock(&lock);
    host.environment = callback;
    pthread_mutex_unlock(&lock);
    log_call("retro_set_environment");
}

TESTCORE_API void retro_set_video_refresh(retro_video_refresh_t callback) {
    pthread_mutex_lock(&lock);
    host.video = callback;
    pthread_mutex_unlock(&lock);
    log_call("retro_set_video_refresh");
}

#ifndef VIVO_TESTCORE_WITHOUT_AUDIO_SAMPLE
TESTCORE_API void retro_set_audio_sample(retro_audio_sample_t callback) {
    pthread_mutex_lock(&lock);
    host.audio_sample = callback;
    pthread_mutex_unlock(&lock);
    log_call("retro_set_audio_sample");
}
#endif

#ifndef VIVO_TESTCORE_WITHOUT_AUDIO_BATCH
TESTCORE_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) {
    pthread_mutex_lock(&lock);
    host.audio_batch = callback;
    pthread_mutex_unlock(&lock);
    log_call("retro_set_audio_sample_batch");
}
#endif

TESTCORE_API void retro_set_input_poll(retro_input_poll_t callback) {
    pthread_mutex_lock(&lock);
    host.input_poll = callback;
    pthread_mutex_unlock(&lock);
    log_call("retro_set_input_poll");
}

TESTCORE_API void retro_set_input_state(retro_input_state_t callback) {
    pthread_mutex_lock(&lock);
    host.input_state = callback;
    pthread_mutex_unlock(&lock);
    log_call("retro_set_input_state");
}

TESTCORE_API void retro_init(void) {
    out_of_order_unless(!current_stage().initialised, "retro_init", "while initialised");
    /* Raised before the host is called, so a callback that comes straight back into the core finds
       it initialised. */
    set_initialised(true);
    retro_environment_t environment = current_host().environment;
    struct retro_log_callback log = {NULL};
    /* With no environment, or when the host turns the request down, the pointer is forced to null
       whatever the host wrote into the struct. retro_run then logs nothing. */
    if (environment == NULL || !environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log)) {
        log.log = NULL;
    }
    pthread_mutex_lock(&lock);
    host.log = log.log;
    pthread_mutex_unlock(&lock);
    log_call("retro_init");
}

TESTCORE_API void retro_deinit(void) {
    struct stage stage = current_stage();
    out_of_order_unless(stage.initialised, "retro_deinit", "before retro_init");
    out_of_order_unless(!stage.game_loaded, "retro_deinit", "while a game is loaded");
    set_initialised(false);
    /* Without the strict setting the host can get here with a game still loaded, so this flag is
       cleared as well. */
    set_game_loaded(false);
    pthread_mutex_lock(&lock);
    /* The log function and the audio choice are obtained anew by retro_init and retro_load_game.
       The callbacks from the retro_set_ functions stay stored for a later retro_init. */
    host.log = NULL;
    host.audio_via_callback = false;
    pthread_mutex_unlock(&lock);
    log_call("retro_deinit");
}

/* Keeps copies, since the path and data belong to the host and may be gone after the load. A null
   game is recorded as no path, no data and size 0. */
static void remember_load(const struct retro_game_info* game) {
    const char* path = game != NULL ? game->path : NULL;
    const void* data = game != NULL ? game->data : NULL;
    size_t size = game != NULL ? game->size : 0;
    char* path_copy = copy_text(path);
    pthread_mutex_lock(&lock);
    free(record.load_path);
    record.load_path = path_copy;
    record.load_size = size;
    record.load_had_data = data != NULL;
    record.load_bytes_kept = 0;
    if (data != NULL) {
        /* The full size is kept but only the start of the data: 1000 bytes give a load_size of
           1000 and 64 bytes kept. */
        record.load_bytes_kept = size < LOAD_BYTES_KEPT ? size : LOAD_BYTES_KEPT;
        memcpy(record.load_bytes, data, record.load_bytes_kept);
    }
    pthread_mutex_unlock(&lock);
}

/* Compares exact bytes, so letter case matters. An empty suffix matches every text. */
static bool ends_with(const char* text, const char* suffix) {
    size_t text_length = strlen(text);
    size_t suffix_length = strlen(suffix);
    return suffix_length <= text_length &&
           memcmp(text + text_length - suffix_length, suffix, suffix_length) == 0;
}

static bool load_should_fail(const char* path) {
    bool fail = false;
    pthread_mutex_lock(&lock);
    for (size_t i = 0; i < settings.fail_suffix_count && !fail; ++i) {
        /* A null path counts as empty text, which only an empty suffix matches. */
        fail = ends_with(path != NULL ? path : "", settings.fail_suffixes[i]);
    }
    pthread_mutex_unlock(&lock);
    return fail;
}

#if defined(VIVO_TESTCORE_STUCK_IN_LOAD) || defined(VIVO_TESTCORE_STUCK_IN_RUN)
/* Waits on a condition nobody signals, the way a deadlocked core would. */
static void block_forever(void) {
    static pthread_mutex_t never_lock = PTHREAD_MUTEX_INITIALIZER;
    static pthread_cond_t never = PTHREAD_COND_INITIALIZER;
    pthread_mutex_lock(&never_lock);
    /* A condition wait may wake without a signal, so it has to sit in a loop to block for good. */
    for (;;) {
        pthread_cond_wait(&never, &never_lock);
    }
}
#endif

/* Records the load first, then registers what the tests asked for, and only then lets the path
   decide the outcome. A load that fails has therefore already set the pixel format and callbacks.
   The game counts as loaded only at the very end, so host calls made from within the registrations
   still meet a core without a game. */
TESTCORE_API bool retro_load_game(const struct retro_game_info* game) {
    struct stage stage = current_stage();
    out_of_order_unless(stage.initialised, "retro_load_game", "before retro_init");
    out_of_order_unless(!stage.game_loaded, "retro_load_game", "while a game is loaded");
    const char* path = game != NULL ? game->path : NULL;
    remember_load(game);
    log_call("retro_load_game(%s)", path != NULL ? path : "");
#ifdef VIVO_TESTCORE_STUCK_IN_LOAD
    block_forever();
#endif

    pthread_mutex_lock(&lock);
    /* Taken after log_call, so what a hook changes during this call already applies to it. */
    struct settings chosen = settings;
    pthread_mutex_unlock(&lock);
    retro_environment_t environment = current_host().environment;

    bool audio_via_callback = false;
    if (environment != NULL) {
        if (chosen.width > 0) {
            unsigned format = chosen.pixel_format;
            environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format);
        }
        if (chosen.register_frame_time) {
            struct retro_frame_time_callback frame_time = {core_frame_time,
                                                           chosen.frame_time_reference};
            environment(RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, &frame_time);
        }
        if (chosen.register_audio) {
            struct retro_audio_callback audio = {core_audio_callback, core_audio_set_state};
            /* If the host refuses, this stays false and retro_run goes on sending the batches
               itself. */
            audio_via_callback = environment(RETRO_ENVIRONMENT_SET_AUDIO_CALLBACK, &audio);
        }
    }
    pthread_mutex_lock(&lock);
    host.audio_via_callback = audio_via_callback;
    pthread_mutex_unlock(&lock);

    bool fails = load_should_fail(path);
    /* The request reaches the host while retro_load_game is still running, before it answers
       false. */
    if (fails && chosen.shutdown_on_failed_load && environment != NULL) {
        environment(RETRO_ENVIRONMENT_SHUTDOWN, NULL);
    }
    if (!fails) {
        set_game_loaded(true);
    }
    return !fails;
}

TESTCORE_API void retro_unload_game(void) {
    out_of_order_unless(current_stage().game_loaded, "retro_unload_game", "without a loaded game");
    /* Dropped before the logging, so a hook that calls back into the core finds no loaded game. */
    set_game_loaded(false);
    log_call("retro_unload_game");
}

#ifndef VIVO_TESTCORE_WITHOUT_RUN
/* Produces one frame's output in a fixed order: video, audio, log line, shutdown request. With the
   default settings none of these apply, and the run is just counted and logged. */
TESTCORE_API void retro_run(void) {
    out_of_order_unless(current_stage().game_loaded, "retro_run", "without a loaded game");
    pthread_mutex_lock(&lock);
    /* The local copy ties the number to this call, so the shutdown comparison at the end still
       holds if the counter changes meanwhile. */
    unsigned run = ++record.runs;
    pthread_mutex_unlock(&lock);
    log_call("retro_run");
#ifdef VIVO_TESTCORE_STUCK_IN_RUN
    block_forever();
#endif

    pthread_mutex_lock(&lock);
    /* Copies the pointers, not what they point to. The frame and log text must therefore stay in
       place until this run ends; a host callback must not replace them or reset the core from
       inside it. */
    struct settings chosen = settings;
    pthread_mutex_unlock(&lock);
    struct host handed = current_host();

    /* A claim takes the place of the regular frame. With a 320 by 240 frame set and 640 by 480
       claimed, the callback is told 640 by 480 but gets the pointer to the smaller buffer. */
    if (chosen.claimed_width > 0 && handed.video != NULL) {
        /* What a claimed frame hands over when no video is set. */
        static unsigned char claim_bytes[CLAIM_BYTES];
        const void* bytes = chosen.frame != NULL ? (const void*)chosen.frame : claim_bytes;
        handed.video(bytes, chosen.claimed_width, chosen.claimed_height, chosen.claimed_pitch);
    } else if (chosen.width > 0 && handed.video != NULL) {
        /* The frame is null when testcore_set_video was given no height or pitch, or could not
           allocate it. */
        handed.video(chosen.frame, chosen.width, chosen.height, chosen.pitch);
    }
    if (chosen.audio_frames > 0 && !handed.audio_via_callback) {
        send_audio(chosen.audio_frames);
    }
    if (chosen.log_text != NULL && handed.log != NULL) {
        handed.log((enum retro_log_level)chosen.log_level, chosen.log_text);
    }
    if (chosen.shutdown_on_run == run && handed.environment != NULL) {
        handed.environment(RETRO_ENVIRONMENT_SHUTDOWN, NULL);
    }
}
#endif

#ifndef VIVO_TESTCORE_WITHOUT_INFO
/* Has no order check, so the host may ask before retro_init. The strings still belong to settings
   and last until testcore_set_system_info or testcore_reset replaces them. */
TESTCORE_API void retro_get_system_info(struct retro_system_info* info) {
    log_call("retro_get_system_info");
    if (info == NULL) {
        return;
    }
    memset(info, 0, sizeof *info);
    pthread_mutex_lock(&lock);
    info->library_name = settings.name;
    info->library_version = settings.version;
    info->valid_extensions = settings.extensions;
    info->need_fullpath = settings.need_fullpath;
    pthread_mutex_unlock(&lock);
}

TESTCORE_API void retro_get_system_av_info(struct retro_system_av_info* info) {
    out_of_order_unless(current_stage().game_loaded, "retro_get_system_av_info",
                        "without a loaded game");
    log_call("retro_get_system_av_info");
    if (info == NULL) {
        return;
    }
    memset(info, 0, sizeof *info);
    pthread_mutex_lock(&lock);
    /* Width alone decides both values: when it is 0, the answer is 320 by 240 whatever the stored
       height is. */
    unsigned width = settings.width > 0 ? settings.width : DEFAULT_WIDTH;
    unsigned height = settings.width > 0 ? settings.height : DEFAULT_HEIGHT;
    info->timing.fps = settings.fps;
    info->timing.sample_rate = settings.sample_rate;
    bool geometry_set = settings.geometry_set;
    struct retro_game_geometry geometry = settings.geometry;
    pthread_mutex_unlock(&lock);
    if (geometry_set) {
        info->geometry = geometry;
        return;
    }
    info->geometry.base_width = info->geometry.max_width = width;
    info->geometry.base_height = info->geometry.max_height = height;
    /* A height of 0 gives a ratio of 0 instead of a division by zero; 640 by 480 gives about 1.33. */
    info->geometry.aspect_ratio = height > 0 ? (float)width / (float)height : 0.0f;
}

TESTCORE_API void EasyRpg_RefreshSaveFromHost(void) {
    out_of_order_unless(current_stage().game_loaded, "EasyRpg_RefreshSaveFromHost",
                        "without a loaded game");
    log_call("EasyRpg_RefreshSaveFromHost");
}
#endif

/* Control functions. */

void testcore_reset(void) {
    pthread_mutex_lock(&lock);
    /* Frees the old texts, so pointers obtained earlier from retro_get_system_info or
       testcore_last_load_path end here. The lock is held throughout, so other threads do not see a
       half-restored state. */
    restore_defaults();
    pthread_mutex_unlock(&lock);
}

/* Answers a copy, so entries logged later cannot move the text under the caller. The pointer stays
   good until the next testcore_calls, even across testcore_reset. If the copy cannot be allocated,
   the previous snapshot is answered, or an empty text when there is none. */
const char* testcore_calls(void) {
    pthread_mutex_lock(&lock);
    char* snapshot = malloc(record.calls_length + 1);
    if (snapshot != NULL) {
        /* With nothing logged since a reset, calls is null, which memcpy must not be given. */
        if (record.calls_length > 0) {
            memcpy(snapshot, record.calls, record.calls_length);
        }
        snapshot[record.calls_length] = '\0';
        free(record.calls_snapshot);
        record.calls_snapshot = snapshot;
    }
    const char* answer = record.calls_snapshot != NULL ? record.calls_snapshot : "";
    pthread_mutex_unlock(&lock);
    return answer;
}

unsigned testcore_run_count(void) {
    pthread_mutex_lock(&lock);
    unsigned runs = record.runs;
    pthread_mutex_unlock(&lock);
    return runs;
}

/* Takes copies, so the caller may free its texts afterwards. A null text is passed on to the host
   as null. */
void testcore_set_system_info(const char* name, const char* version, const char* extensions,
                              bool need_fullpath) {
    char* name_copy = copy_text(name);
    char* version_copy = copy_text(version);
    char* extensions_copy = copy_text(extensions);
    pthread_mutex_lock(&lock);
    free(settings.name);
    free(settings.version);
    free(settings.extensions);
    settings.name = name_copy;
    settings.version = version_copy;
    settings.extensions = extensions_copy;
    settings.need_fullpath = need_fullpath;
    pthread_mutex_unlock(&lock);
}

void testcore_set_av_info(double fps, double sample_rate) {
    pthread_mutex_lock(&lock);
    settings.fps = fps;
    settings.sample_rate = sample_rate;
    pthread_mutex_unlock(&lock);
}

/* Overrides the derived geometry until the next reset. In libretro an aspect ratio of 0 tells the
   host to work it out from the base width and height. */
void testcore_set_geometry(unsigned base_width, unsigned base_height, unsigned max_width,
                           unsigned max_height) {
    pthread_mutex_lock(&lock);
    settings.geometry_set = true;
    settings.geometry.base_width = base_width;
    settings.geometry.base_height = base_height;
    settings.geometry.max_width = max_width;
    settings.geometry.max_height = max_height;
    settings.geometry.aspect_ratio = 0.0f;
    pthread_mutex_unlock(&lock);
}

/* Suffixes add up over several calls; only a reset removes them. */
void testcore_fail_load_for_suffix(const char* suffix) {
    char* copy = copy_text(suffix);
    if (copy == NULL) {
        return;
    }
    pthread_mutex_lock(&lock);
    char** grown =
        realloc(settings.fail_suffixes, (settings.fail_suffix_count + 1) * sizeof *grown);
    if (grown != NULL) {
        settings.fail_suffixes = grown;
        settings.fail_suffixes[settings.fail_suffix_count++] = copy;
        /* The list owns the text now, and the null turns the free below into a no-op. If realloc
           failed, the old list is still valid and the copy is freed instead. */
        copy = NULL;
    }
    pthread_mutex_unlock(&lock);
    free(copy);
}

/* Points into record instead of a copy, so it lasts only until the next load or reset. It is null
   before the first load and when the host gave no path. */
const char* testcore_last_load_path(void) {
    pthread_mutex_lock(&lock);
    const char* path = record.load_path;
    pthread_mutex_unlock(&lock);
    return path;
}

size_t testcore_last_load_size(void) {
    pthread_mutex_lock(&lock);
    size_t size = record.load_size;
    pthread_mutex_unlock(&lock);
    return size;
}

bool testcore_last_load_had_data(void) {
    pthread_mutex_lock(&lock);
    bool had_data = record.load_had_data;
    pthread_mutex_unlock(&lock);
    return had_data;
}

/* Answers how many bytes were copied, the smaller of max and what was kept: after a 1000-byte
   load, a max of 16 gives 16 and a max of 100 gives 64. */
size_t testcore_last_load_bytes(unsigned char* out, size_t max) {
    pthread_mutex_lock(&lock);
    size_t count = record.load_bytes_kept < max ? record.load_bytes_kept : max;
    if (count > 0) {
        memcpy(out, record.load_bytes, count);
    }
    pthread_mutex_unlock(&lock);
    return count;
}

/* This and the getters below answer what the host last handed over, and a reset does not clear it. */
retro_environment_t testcore_environment(void) {
    return current_host().environment;
}

retro_video_refresh_t testcore_video_refresh(void) {
    return current_host().video;
}

retro_audio_sample_t testcore_audio_sample(void) {
    return current_host().audio_sample;
}

retro_audio_sample_batch_t testcore_audio_sample_batch(void) {
    return current_host().audio_batch;
}

retro_input_poll_t testcore_input_poll(void) {
    return current_host().input_poll;
}

retro_input_state_t testcore_input_state(void) {
    return current_host().input_state;
}

retro_log_printf_t testcore_log_interface(void) {
    return current_host().log;
}

/* Takes effect at the next retro_load_game; callbacks the host already holds stay as they are. */
void testcore_register_callbacks_in_load(bool frame_time, bool audio, int64_t reference) {
    pthread_mutex_lock(&lock);
    settings.register_frame_time = frame_time;
    settings.register_audio = audio;
    settings.frame_time_reference = reference;
    pthread_mutex_unlock(&lock);
}

/* Counts runs since the last reset: 1 picks the first run, and 0 turns the request off. */
void testcore_shutdown_during_run(unsigned n) {
    pthread_mutex_lock(&lock);
    settings.shutdown_on_run = n;
    pthread_mutex_unlock(&lock);
}

void testcore_shutdown_on_failed_load(bool shutdown) {
    pthread_mutex_lock(&lock);
    settings.shutdown_on_failed_load = shutdown;
    pthread_mutex_unlock(&lock);
}

void testcore_set_video(unsigned width, unsigned height, size_t pitch, unsigned pixel_format,
                        unsigned char fill) {
    unsigned char* frame = NULL;
    /* Dividing by height rules out overflow in pitch * height, and the height test before it
       prevents a division by zero. If a test fails, the sizes are stored all the same, so a
       positive width still leads to a video call, with a null frame. */
    if (width > 0 && height > 0 && pitch > 0 && pitch <= SIZE_MAX / height) {
        frame = malloc(pitch * height);
        if (frame != NULL) {
            memset(frame, fill, pitch * height);
        }
    }
    pthread_mutex_lock(&lock);
    free(settings.frame);
    settings.frame = frame;
    settings.width = width;
    settings.height = height;
    settings.pitch = pitch;
    settings.pixel_format = pixel_format;
    pthread_mutex_unlock(&lock);
}

/* Leaves the pixel buffer as it is; a width of 0 ends the claim and brings the regular frame back. */
void testcore_claim_video(unsigned width, unsigned height, size_t pitch) {
    pthread_mutex_lock(&lock);
    settings.claimed_width = width;
    settings.claimed_height = height;
    settings.claimed_pitch = pitch;
    pthread_mutex_unlock(&lock);
}

/* Applies to retro_run and the audio callback alike; 0 silences both. */
void testcore_set_audio_batch(size_t frames) {
    pthread_mutex_lock(&lock);
    settings.audio_frames = frames;
    pthread_mutex_unlock(&lock);
}

/* A null text stops the log line, as retro_run skips it then. */
void testcore_log_during_run(int level, const char* format_text) {
    char* copy = copy_text(format_text);
    pthread_mutex_lock(&lock);
    free(settings.log_text);
    settings.log_text = copy;
    settings.log_level = level;
    pthread_mutex_unlock(&lock);
}

void testcore_abort_out_of_order(bool abort_on_fault) {
    pthread_mutex_lock(&lock);
    settings.abort_out_of_order = abort_on_fault;
    pthread_mutex_unlock(&lock);
}

/* Null removes the hook. A call on another thread may already have fetched the old hook and run it
   after this returns, so the old context must outlive such calls. */
void testcore_set_hook(testcore_hook_t hook, void* context) {
    pthread_mutex_lock(&lock);
    settings.hook = hook;
    settings.hook_context = context;
    pthread_mutex_unlock(&lock);
}
