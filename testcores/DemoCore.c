/* The demo core: a libretro core that stands in for the game interpreter.
 * It asks the host for what the real core asks, in the same way, and fails
 * the same way when refused, so the host can be run end to end with it. */
#include "DemoAudio.h"
#include "DemoLog.h"
#include "DemoScene.h"
#include "DemoStorage.h"

#include "libretro/libretro.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define DEMO_EXPORT __attribute__((visibility("default")))

#define LIBRARY_NAME "Vivo Demo Core"
#define LIBRARY_VERSION "1.0.0"
#define DEBUG_MODE_KEY "easyrpg_debug_mode"
#define PLAYER_FOLDER "easyrpg-player"

/* Host callbacks, handed over before retro_init and kept across cycles. */
static retro_environment_t environment_fn;
static retro_video_refresh_t video_fn;
static retro_audio_sample_t audio_sample_fn;
static retro_audio_sample_batch_t audio_batch_fn;
static retro_input_poll_t input_poll_fn;
static retro_input_state_t input_state_fn;

/* Everything else, cleared by retro_init and retro_deinit. */
static struct {
    bool initialised;
    bool loaded;
    /* Set by the quit buttons; any later retro_run with a game loaded aborts. */
    bool shutdown_requested;
    /* Starts false and follows on_audio_set_state, so on_audio makes nothing until the host
       switches it on. */
    bool audio_enabled;
    bool debug_mode;
    /* The last frame's buttons: retro_run finds new presses against them, and on_audio takes the
       tone's pitch from them. */
    DemoButtons held;
    DemoScene scene;
    DemoTone tone;
    char game_dir[DEMO_PATH_MAX];
    char save_dir[DEMO_PATH_MAX];
    uint32_t pixels[DEMO_WIDTH * DEMO_HEIGHT];
} core;

/* A missing callback counts as a refusal, so callers have one failure to handle. */
static bool environment(unsigned command, void* data) {
    return environment_fn != NULL && environment_fn(command, data);
}

/* The memset has to come before the scene and tone resets, or it would wipe the starting state
   they set. The host callbacks lie outside `core` and survive. */
static void reset_core(void) {
    demo_log_reset();
    memset(&core, 0, sizeof core);
    demo_scene_reset(&core.scene);
    demo_tone_reset(&core.tone);
}

DEMO_EXPORT void retro_set_environment(retro_environment_t callback) {
    environment_fn = callback;
}
DEMO_EXPORT void retro_set_video_refresh(retro_video_refresh_t callback) {
    video_fn = callback;
}
DEMO_EXPORT void retro_set_audio_sample(retro_audio_sample_t callback) {
    audio_sample_fn = callback;
}
DEMO_EXPORT void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) {
    audio_batch_fn = callback;
}
DEMO_EXPORT void retro_set_input_poll(retro_input_poll_t callback) {
    input_poll_fn = callback;
}
DEMO_EXPORT void retro_set_input_state(retro_input_state_t callback) {
    input_state_fn = callback;
}

DEMO_EXPORT void retro_get_system_info(struct retro_system_info* info) {
    if (info == NULL) {
        return;
    }
    memset(info, 0, sizeof *info);
    info->library_name = LIBRARY_NAME;
    info->library_version = LIBRARY_VERSION;
    info->valid_extensions = "ldb|zip|easyrpg";
    /* The host must pass a path, not loaded content: retro_load_game finds the game folder from
       it. */
    info->need_fullpath = true;
}

DEMO_EXPORT void retro_get_system_av_info(struct retro_system_av_info* info) {
    if (info == NULL) {
        return;
    }
    memset(info, 0, sizeof *info);
    info->geometry.base_width = DEMO_WIDTH;
    info->geometry.base_height = DEMO_HEIGHT;
    info->geometry.max_width = DEMO_WIDTH;
    info->geometry.max_height = DEMO_HEIGHT;
    info->geometry.aspect_ratio = (float)DEMO_WIDTH / (float)DEMO_HEIGHT;
    /* 48000 / 60 = 800 sample frames per video frame, the amount on_audio makes per call; these
       rates and that size must change together. */
    info->timing.fps = 60.0;
    info->timing.sample_rate = DEMO_SAMPLE_RATE;
}

DEMO_EXPORT void retro_init(void) {
    /* Comes before the flag is set, since it would clear it. Until then retro_load_game refuses
       and on_audio_set_state ignores its calls. */
    reset_core();
    core.initialised = true;
    struct retro_log_callback logging = {NULL};
    if (environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging)) {
        demo_log_set_host(logging.log);
    }
}

DEMO_EXPORT void retro_deinit(void) {
    reset_core();
}

/* The game cannot run without its options: a refused lookup is fatal. */
static bool read_debug_mode(void) {
    struct retro_variable variable = {DEBUG_MODE_KEY, NULL};
    if (!environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable)) {
        fprintf(stderr, LIBRARY_NAME ": the host refused the lookup of option \"" DEBUG_MODE_KEY
                                     "\"; cannot continue\n");
        abort();
    }
    /* A granted lookup without a value means disabled, and only the exact spelling "Enabled" turns
       the mode on, so it must match the choice in declare_options. */
    return variable.value != NULL && strcmp(variable.value, "Enabled") == 0;
}

static void declare_options(void) {
    struct retro_variable options[] = {
        {DEBUG_MODE_KEY, "Debug mode; Disabled|Enabled"},
        {NULL, NULL},
    };
    /* The result is ignored here, because read_debug_mode deals with a host that does not serve
       the option. */
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, options);
}

static bool ask_directory(unsigned command, char* out, size_t capacity) {
    const char* directory = NULL;
    if (!environment(command, &directory) || directory == NULL || directory[0] == '\0') {
        return false;
    }
    const int length = snprintf(out, capacity, "%s", directory);
    /* snprintf returns the full length it needed: with a capacity of 8, a 7-character path fits,
       while an 8-character one returns 8 and is refused. `out` then holds the cut text, so callers
       must not use it after false. */
    return length >= 0 && (size_t)length < capacity;
}

/* The player's own folder under the system directory: its log, its
 * config.ini (read, never rewritten), and the RTP beside it. */
static void open_player_folder(const char* system_dir) {
    char folder[DEMO_PATH_MAX];
    char path[DEMO_PATH_MAX];
    if (!demo_join_path(folder, sizeof folder, system_dir, PLAYER_FOLDER)) {
        demo_log(RETRO_LOG_WARN, "System directory path too long: %s", system_dir);
        return;
    }
    /* The order of the conditions matters: the join fills `path` before the open uses it and
       before the warning prints it. */
    if (demo_ensure_folder(folder) && demo_join_path(path, sizeof path, folder, "demo.log") &&
        !demo_log_open_file(path)) {
        demo_log(RETRO_LOG_WARN, "Cannot write the log file %s: %s", path, strerror(errno));
    }
    demo_log(RETRO_LOG_INFO, "%s %s loading %s", LIBRARY_NAME, LIBRARY_VERSION, core.game_dir);

    /* A path that does not fit becomes -1 and so shares the branch for a negative count. */
    const int input_keys =
        demo_join_path(path, sizeof path, folder, "config.ini") ? demo_count_input_keys(path) : -1;
    if (input_keys < 0) {
        demo_log(RETRO_LOG_INFO, "No config.ini in %s", folder);
    } else {
        demo_log(RETRO_LOG_INFO, "config.ini: %d keys in [Input]", input_keys);
    }

    if (demo_find_rtp(system_dir, path, sizeof path)) {
        demo_log(RETRO_LOG_INFO, "RTP found: %s", path);
    } else {
        demo_log(RETRO_LOG_INFO, "RTP not found under %s/rtp", system_dir);
    }
}

/* retro_run passes no time to demo_scene_step; the elapsed microseconds reach the scene through
   here, and are dropped while no game is loaded. */
static void on_frame_time(retro_usec_t usec) {
    if (core.loaded) {
        demo_scene_advance_clock(&core.scene, usec);
    }
}

/* Needs only `initialised`, so the state is kept even with no game loaded; on_audio checks
   `loaded` for itself. */
static void on_audio_set_state(bool enabled) {
    if (core.initialised) {
        core.audio_enabled = enabled;
    }
}

/* Sound is made here only, one 60 Hz frame of it per call. */
static void on_audio(void) {
    if (!core.loaded || !core.audio_enabled) {
        return;
    }
    int16_t samples[DEMO_AUDIO_FRAMES_PER_CALL * 2];
    demo_tone_render(&core.tone, core.held, samples, DEMO_AUDIO_FRAMES_PER_CALL);
    /* The batch callback is preferred; without it the same samples go out pair by pair. With
       neither they are dropped, though the tone has already moved on. */
    if (audio_batch_fn != NULL) {
        audio_batch_fn(samples, DEMO_AUDIO_FRAMES_PER_CALL);
    } else if (audio_sample_fn != NULL) {
        for (size_t i = 0; i < DEMO_AUDIO_FRAMES_PER_CALL; ++i) {
            audio_sample_fn(samples[2 * i], samples[2 * i + 1]);
        }
    }
}

/* A refusal of either callback only logs a warning, and the load still succeeds. */
static void register_clock_and_audio(void) {
    struct retro_frame_time_callback clock = {on_frame_time, DEMO_STEP_USEC};
    if (!environment(RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, &clock)) {
        demo_log(RETRO_LOG_WARN, "No frame-time callback: the game will not advance");
    }
    struct retro_audio_callback audio = {on_audio, on_audio_set_state};
    if (!environment(RETRO_ENVIRONMENT_SET_AUDIO_CALLBACK, &audio)) {
        demo_log(RETRO_LOG_WARN, "No audio callback: the game stays silent");
    }
}

DEMO_EXPORT bool retro_load_game(const struct retro_game_info* game) {
    /* A second load is refused until retro_unload_game has cleared `loaded`. */
    if (!core.initialised || core.loaded || game == NULL) {
        return false;
    }
    /* Settled before options are declared or the log file is opened, so a refusal leaves nothing
       to undo. core.pixels holds 32-bit pixels, and no other format is tried. */
    enum retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        demo_log(RETRO_LOG_ERROR, "The host does not take XRGB8888 frames");
        return false;
    }
    if (!demo_find_game_folder(game->path, core.game_dir, sizeof core.game_dir)) {
        demo_log(RETRO_LOG_ERROR, "No RPG_RT.ldb at %s", game->path != NULL ? game->path : "-");
        return false;
    }

    /* Must come before the lookup, so the host knows the key by then: read_debug_mode aborts the
       process when refused. */
    declare_options();
    core.debug_mode = read_debug_mode();

    char system_dir[DEMO_PATH_MAX];
    const bool has_system_dir =
        ask_directory(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, system_dir, sizeof system_dir);
    if (has_system_dir) {
        open_player_folder(system_dir);
    } else {
        demo_log(RETRO_LOG_WARN, "No system directory: no log file, config.ini or RTP");
    }
    /* The host's save directory comes first, then the system directory, then the game folder. The
       copy also overwrites any cut text a failed ask_directory left in save_dir. */
    if (!ask_directory(RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY, core.save_dir, sizeof core.save_dir)) {
        snprintf(core.save_dir, sizeof core.save_dir, "%s",
                 has_system_dir ? system_dir : core.game_dir);
    }
    demo_log(RETRO_LOG_INFO, "Saves go to %s", core.save_dir);
    /* Last, so that a host showing the core's latest line shows the mode. */
    demo_log(RETRO_LOG_INFO, "Debug mode: %s", core.debug_mode ? "Enabled" : "Disabled");

    /* Set before registering, because on_frame_time and on_audio ignore calls while it is false,
       and a host may call them at once. */
    core.loaded = true;
    register_clock_and_audio();
    return true;
}

DEMO_EXPORT void retro_unload_game(void) {
    if (!core.loaded) {
        return;
    }
    /* Logged before the close, while the log file can still take the line. */
    demo_log(RETRO_LOG_INFO, "Game unloaded");
    demo_log_close_file();
    core.loaded = false;
    /* After another load the tone stays off until the host enables it again. */
    core.audio_enabled = false;
}

static DemoButtons read_buttons(void) {
    /* The poll refreshes the state that the calls below read, so it comes first. Without a poll
       callback the state is still read. */
    if (input_poll_fn != NULL) {
        input_poll_fn();
    }
    DemoButtons held = 0;
    if (input_state_fn == NULL) {
        return held;
    }
    /* Port 0 only. The joypad ids run from 0 to 15, R3 being the last, and each gets its own bit
       in the result. */
    for (unsigned id = 0; id <= RETRO_DEVICE_ID_JOYPAD_R3; ++id) {
        if (input_state_fn(0, RETRO_DEVICE_JOYPAD, 0, id) != 0) {
            held |= DEMO_BUTTON(id);
        }
    }
    return held;
}

static void save_game(void) {
    /* A small LCF-looking record: header, game step, player position. */
    unsigned char data[19] = "LcfSaveData";
    const uint32_t step = core.scene.steps;
    /* The header text fills bytes 0 to 10. The step follows lowest byte first, whatever the
       machine's byte order: 0x01020304 is stored as 04 03 02 01 in bytes 11 to 14. */
    for (int i = 0; i < 4; ++i) {
        data[11 + i] = (unsigned char)(step >> (8 * i));
    }
    /* Each coordinate keeps its low 16 bits, low byte first: 300, or 0x012C, is stored as 2C 01. */
    data[15] = (unsigned char)core.scene.player_x;
    data[16] = (unsigned char)(core.scene.player_x >> 8);
    data[17] = (unsigned char)core.scene.player_y;
    data[18] = (unsigned char)(core.scene.player_y >> 8);

    char name[16];
    if (demo_write_next_save(core.save_dir, data, sizeof data, name, sizeof name) < 0) {
        demo_log(RETRO_LOG_ERROR, "Cannot save into %s: %s", core.save_dir, strerror(errno));
        return;
    }
    /* Logged only once the write has succeeded. Keep the wording: emitSaveEventFromCoreLogIfNeeded
       looks for "Saving to" and a save name in the core's log, and schedules a scan on finding
       them. */
    demo_log(RETRO_LOG_DEBUG, "Saving to %s", name);
}

DEMO_EXPORT void retro_run(void) {
    if (!core.loaded) {
        return;
    }
    /* The frame that asks for shutdown still finishes; the next one ends the process. Unloading
       does not clear the flag, only retro_init and retro_deinit do. */
    if (core.shutdown_requested) {
        fprintf(stderr, LIBRARY_NAME ": retro_run called after the core asked to shut down\n");
        abort();
    }
    bool options_changed = false;
    /* The option is read again only when the host both answers the query and reports a change. */
    if (environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &options_changed) && options_changed) {
        core.debug_mode = read_debug_mode();
    }

    const DemoButtons held = read_buttons();
    /* Bits set now but not in the last frame: 0110 after 0011 leaves 0100, so a held button counts
       once. It has to be worked out before core.held is replaced. */
    const DemoButtons pressed = held & (DemoButtons)~core.held;
    core.held = held;
    if (pressed != 0) {
        demo_tone_blip(&core.tone);
    }
    /* Tests the new press, so holding X writes one save, not one per frame. The record holds the
       scene as it was before this frame's step. */
    if (pressed & DEMO_BUTTON(RETRO_DEVICE_ID_JOYPAD_X)) {
        save_game();
    }

    demo_scene_step(&core.scene, held);
    demo_scene_draw(&core.scene, held, core.debug_mode, core.pixels);
    if (video_fn != NULL) {
        video_fn(core.pixels, DEMO_WIDTH, DEMO_HEIGHT, DEMO_PITCH);
    }

    const DemoButtons quit =
        DEMO_BUTTON(RETRO_DEVICE_ID_JOYPAD_SELECT) | DEMO_BUTTON(RETRO_DEVICE_ID_JOYPAD_START);
    /* Tests held buttons rather than new presses, so the two need not go down in the same frame. */
    if ((held & quit) == quit) {
        demo_log(RETRO_LOG_INFO, "Quit requested");
        core.shutdown_requested = true;
        environment(RETRO_ENVIRONMENT_SHUTDOWN, NULL);
    }
}

/* The host asks this after the player's save files changed behind the
 * game's back; the demo keeps no save list, so it only notes it. */
DEMO_EXPORT void EasyRpg_RefreshSaveFromHost(void) {
    /* Without a loaded game there is nothing to report: save_dir is filled in by retro_load_game. */
    if (core.loaded) {
        demo_log(RETRO_LOG_DEBUG, "Save list refreshed from %s", core.save_dir);
    }
}
