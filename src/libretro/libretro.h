/* Declarations of the libretro C interface as this host uses it, written from
 * the interface's public definitions. Plain C so the stand-in cores share it. */
#ifndef VIVO_LIBRETRO_H
#define VIVO_LIBRETRO_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version these declarations belong to; a core built for another one may not match
   the signatures and layouts below. */
#define RETRO_API_VERSION 1

/* Joypad device and its button ids. */
#define RETRO_DEVICE_NONE 0
#define RETRO_DEVICE_JOYPAD 1
#define RETRO_DEVICE_MOUSE 2
#define RETRO_DEVICE_KEYBOARD 3
#define RETRO_DEVICE_LIGHTGUN 4
#define RETRO_DEVICE_ANALOG 5
#define RETRO_DEVICE_POINTER 6

/* The button ids run from 0 to 15 without a gap, so each one also serves as a bit position in a
   16-bit button mask. */
#define RETRO_DEVICE_ID_JOYPAD_B 0
#define RETRO_DEVICE_ID_JOYPAD_Y 1
#define RETRO_DEVICE_ID_JOYPAD_SELECT 2
#define RETRO_DEVICE_ID_JOYPAD_START 3
#define RETRO_DEVICE_ID_JOYPAD_UP 4
#define RETRO_DEVICE_ID_JOYPAD_DOWN 5
#define RETRO_DEVICE_ID_JOYPAD_LEFT 6
#define RETRO_DEVICE_ID_JOYPAD_RIGHT 7
#define RETRO_DEVICE_ID_JOYPAD_A 8
#define RETRO_DEVICE_ID_JOYPAD_X 9
#define RETRO_DEVICE_ID_JOYPAD_L 10
#define RETRO_DEVICE_ID_JOYPAD_R 11
#define RETRO_DEVICE_ID_JOYPAD_L2 12
#define RETRO_DEVICE_ID_JOYPAD_R2 13
#define RETRO_DEVICE_ID_JOYPAD_L3 14
#define RETRO_DEVICE_ID_JOYPAD_R3 15
/* Not a button but a request for all of them at once, answered with one bit per id. A (8) and Up
   (4) held together give 0x100 + 0x10 = 0x110. R3 (15) falls on the sign bit of the int16_t
   answer, so a mask may be negative. */
#define RETRO_DEVICE_ID_JOYPAD_MASK 256

/* For the analog device the index picks the stick and the id the axis; with the button index, the
   id is a joypad button id instead. */
#define RETRO_DEVICE_INDEX_ANALOG_LEFT 0
#define RETRO_DEVICE_INDEX_ANALOG_RIGHT 1
#define RETRO_DEVICE_INDEX_ANALOG_BUTTON 2
#define RETRO_DEVICE_ID_ANALOG_X 0
#define RETRO_DEVICE_ID_ANALOG_Y 1

/* Environment commands. */
#define RETRO_ENVIRONMENT_EXPERIMENTAL 0x10000
/* A flag bit combined with a command's number, so a command that carries it has to be compared
   with the flag included. */
#define RETRO_ENVIRONMENT_PRIVATE 0x20000

/* Cores are compiled separately and pass these numbers as they are, so they can't be renumbered.
   The command also decides what the callback's untyped data pointer refers to. */
#define RETRO_ENVIRONMENT_SET_ROTATION 1
#define RETRO_ENVIRONMENT_GET_OVERSCAN 2
/* A host that answers true here agrees to receive a null frame pointer, meaning that the previous
   picture is repeated. */
#define RETRO_ENVIRONMENT_GET_CAN_DUPE 3
#define RETRO_ENVIRONMENT_SET_MESSAGE 6
#define RETRO_ENVIRONMENT_SHUTDOWN 7
#define RETRO_ENVIRONMENT_SET_PERFORMANCE_LEVEL 8
#define RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY 9
#define RETRO_ENVIRONMENT_SET_PIXEL_FORMAT 10
#define RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS 11
#define RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK 12
#define RETRO_ENVIRONMENT_GET_VARIABLE 15
#define RETRO_ENVIRONMENT_SET_VARIABLES 16
/* Lets a core ask whether any option has changed, so that it need not read every variable again on
   each frame. */
#define RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE 17
#define RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME 18
#define RETRO_ENVIRONMENT_GET_LIBRETRO_PATH 19
#define RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK 21
#define RETRO_ENVIRONMENT_SET_AUDIO_CALLBACK 22
#define RETRO_ENVIRONMENT_GET_RUMBLE_INTERFACE 23
#define RETRO_ENVIRONMENT_GET_LOG_INTERFACE 27
#define RETRO_ENVIRONMENT_GET_CORE_ASSETS_DIRECTORY 30
/* A second name for the same number: a switch can't have a case for both. */
#define RETRO_ENVIRONMENT_GET_CONTENT_DIRECTORY RETRO_ENVIRONMENT_GET_CORE_ASSETS_DIRECTORY
#define RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY 31
#define RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO 32
#define RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION 52

/* Pixel formats a core may declare. */
enum retro_pixel_format {
    /* What a core uses when it never declares a format, so the host has to begin each load with
       this one. It takes 2 bytes a pixel, as RGB565 does; XRGB8888 takes 4. */
    RETRO_PIXEL_FORMAT_0RGB1555 = 0,
    RETRO_PIXEL_FORMAT_XRGB8888 = 1,
    RETRO_PIXEL_FORMAT_RGB565 = 2,
    /* Makes the enum need a full 32-bit type, so that host and cores agree on its size; the other
       0x7fffffff entries do the same. */
    RETRO_PIXEL_FORMAT_UNKNOWN = 0x7fffffff
};

/* Keyboard key codes. Printable keys are their lower-case ASCII code
 * (RETROK_FIRST_PRINTABLE to RETROK_LAST_PRINTABLE); the rest are named. */
enum retro_key {
    RETROK_UNKNOWN = 0,
    RETROK_BACKSPACE = 8,
    RETROK_TAB = 9,
    RETROK_CLEAR = 12,
    RETROK_RETURN = 13,
    RETROK_PAUSE = 19,
    RETROK_ESCAPE = 27,
    RETROK_SPACE = 32,
    RETROK_FIRST_PRINTABLE = 33,
    RETROK_LAST_PRINTABLE = 126,
    RETROK_DELETE = 127,
    /* KP1 to KP8 fill the gap up to KP9 in order: keypad 5 is 256 + 5 = 261. */
    RETROK_KP0 = 256,
    RETROK_KP9 = 265,
    RETROK_KP_PERIOD = 266,
    RETROK_KP_DIVIDE = 267,
    RETROK_KP_MULTIPLY = 268,
    RETROK_KP_MINUS = 269,
    RETROK_KP_PLUS = 270,
    RETROK_KP_ENTER = 271,
    RETROK_KP_EQUALS = 272,
    RETROK_UP = 273,
    RETROK_DOWN = 274,
    RETROK_RIGHT = 275,
    RETROK_LEFT = 276,
    RETROK_INSERT = 277,
    RETROK_HOME = 278,
    RETROK_END = 279,
    RETROK_PAGEUP = 280,
    RETROK_PAGEDOWN = 281,
    /* F2 to F14 follow in order up to F15: F5 is 282 + 4 = 286. */
    RETROK_F1 = 282,
    RETROK_F15 = 296,
    RETROK_NUMLOCK = 300,
    RETROK_CAPSLOCK = 301,
    RETROK_SCROLLOCK = 302,
    RETROK_RSHIFT = 303,
    RETROK_LSHIFT = 304,
    RETROK_RCTRL = 305,
    RETROK_LCTRL = 306,
    RETROK_RALT = 307,
    RETROK_LALT = 308,
    RETROK_RMETA = 309,
    RETROK_LMETA = 310,
    RETROK_LSUPER = 311,
    RETROK_RSUPER = 312,
    RETROK_MODE = 313,
    RETROK_HELP = 315,
    RETROK_PRINT = 316,
    RETROK_SYSREQ = 317,
    RETROK_BREAK = 318,
    RETROK_MENU = 319,
    RETROK_POWER = 320,
    RETROK_UNDO = 322,
    RETROK_DUMMY = 0x7fffffff
};

enum retro_log_level {
    RETRO_LOG_DEBUG = 0,
    /* Counts on from 0, so the levels rise with severity and can be compared with a threshold. */
    RETRO_LOG_INFO,
    RETRO_LOG_WARN,
    RETRO_LOG_ERROR,
    RETRO_LOG_DUMMY = 0x7fffffff
};

typedef int64_t retro_usec_t;

typedef void (*retro_log_printf_t)(enum retro_log_level level, const char* fmt, ...);
typedef void (*retro_frame_time_callback_t)(retro_usec_t usec);
typedef void (*retro_audio_callback_t)(void);
typedef void (*retro_audio_set_state_callback_t)(bool enabled);

/* False tells the core that the command is not supported, and the core then does without it. */
typedef bool (*retro_environment_t)(unsigned cmd, void* data);
/* The pitch is the distance in bytes between row starts and may exceed the visible row: 256 RGB565
   pixels fill 512 bytes even when the pitch is 1024. Rows have to be stepped by pitch, not by
   width. */
typedef void (*retro_video_refresh_t)(const void* data, unsigned width, unsigned height,
                                      size_t pitch);
typedef void (*retro_audio_sample_t)(int16_t left, int16_t right);
/* Counts frames, not single samples: 512 frames are 1024 interleaved int16_t values, or 2048
   bytes. The answer is the number of frames taken. */
typedef size_t (*retro_audio_sample_batch_t)(const int16_t* data, size_t frames);
typedef void (*retro_input_poll_t)(void);
typedef int16_t (*retro_input_state_t)(unsigned port, unsigned device, unsigned index, unsigned id);

struct retro_log_callback {
    retro_log_printf_t log;
};

struct retro_frame_time_callback {
    retro_frame_time_callback_t callback;
    /* The ideal length of one frame in microseconds, about 16667 at 60 frames a second. */
    retro_usec_t reference;
};

struct retro_audio_callback {
    retro_audio_callback_t callback;
    retro_audio_set_state_callback_t set_state;
};

struct retro_variable {
    /* In a variable query the core fills in the key and the host the value; a list of variables
       ends with an entry whose key is null. */
    const char* key;
    const char* value;
};

struct retro_game_info {
    const char* path;
    const void* data;
    size_t size;
    const char* meta;
};

struct retro_system_info {
    const char* library_name;
    const char* library_version;
    const char* valid_extensions;
    /* When true, the core opens the game by its path itself, and the host need not load the
       contents into retro_game_info's data. */
    bool need_fullpath;
    bool block_extract;
};

struct retro_game_geometry {
    unsigned base_width;
    unsigned base_height;
    unsigned max_width;
    unsigned max_height;
    /* Zero or less means that the ratio follows from the base size: 320 by 240 gives 4:3. */
    float aspect_ratio;
};

struct retro_system_timing {
    double fps;
    double sample_rate;
};

struct retro_system_av_info {
    struct retro_game_geometry geometry;
    struct retro_system_timing timing;
};

/* Entry point signatures the host binds. */
typedef void (*retro_set_environment_fn)(retro_environment_t);
/* The environment callback has to be set before retro_init, the other callbacks before the first
   retro_run. A game is loaded after init and before the first run, and unloaded before deinit. */
typedef void (*retro_set_video_refresh_fn)(retro_video_refresh_t);
typedef void (*retro_set_audio_sample_fn)(retro_audio_sample_t);
typedef void (*retro_set_audio_sample_batch_fn)(retro_audio_sample_batch_t);
typedef void (*retro_set_input_poll_fn)(retro_input_poll_t);
typedef void (*retro_set_input_state_fn)(retro_input_state_t);
typedef void (*retro_init_fn)(void);
typedef void (*retro_deinit_fn)(void);
typedef bool (*retro_load_game_fn)(const struct retro_game_info*);
typedef void (*retro_unload_game_fn)(void);
typedef void (*retro_run_fn)(void);
typedef void (*retro_get_system_info_fn)(struct retro_system_info*);
typedef void (*retro_get_system_av_info_fn)(struct retro_system_av_info*);
/* Not one of libretro's own entry points, so a core need not export it. */
typedef void (*easy_refresh_save_from_host_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
