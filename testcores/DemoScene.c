/*
 * Turns game time supplied by the host into fixed steps that move a square, then paints the result
 * into a 32-bit pixel buffer. Time first collects as pending microseconds, stepping spends it in
 * units of DEMO_STEP_USEC, and drawing only reads the scene. A frame is painted back to front:
 * background, player, step bar, then an optional debug marker.
 */
#include "DemoScene.h"

#include "libretro/libretro.h"

#include <string.h>

#define PLAYER_SIZE 24
#define PLAYER_SPEED 2
#define BAR_HEIGHT 8
#define PLAYFIELD_HEIGHT (DEMO_HEIGHT - BAR_HEIGHT)
/* A host that stalls must not make the game race to catch up. */
#define MAX_STEPS_PER_RUN 5

static uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu);
}

static int clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

static bool held_button(DemoButtons held, unsigned id) {
    return (held & DEMO_BUTTON(id)) != 0;
}

void demo_scene_reset(DemoScene* scene) {
    memset(scene, 0, sizeof *scene);
    scene->player_x = (DEMO_WIDTH - PLAYER_SIZE) / 2;
    scene->player_y = (PLAYFIELD_HEIGHT - PLAYER_SIZE) / 2;
}

void demo_scene_advance_clock(DemoScene* scene, int64_t usec) {
    /* Even a delta of zero starts the clock, which is enough for drawing to leave the black
       screen. */
    scene->clock_started = true;
    if (usec > 0) {
        scene->clock_usec += usec;
        scene->pending_usec += usec;
    }
}

void demo_scene_step(DemoScene* scene, DemoButtons held) {
    int steps = 0;
    while (scene->pending_usec >= DEMO_STEP_USEC && steps < MAX_STEPS_PER_RUN) {
        scene->pending_usec -= DEMO_STEP_USEC;
        ++steps;
    }
    /* At the cap, a whole step or more still waiting is dropped. With 100000 usec pending, five
       steps take 83330 and the remaining 16670 is cleared; with 90000 the remaining 6670 is
       carried to the next call. */
    if (scene->pending_usec >= DEMO_STEP_USEC) {
        scene->pending_usec = 0;
    }
    for (int i = 0; i < steps; ++i) {
        /* Opposite directions held together cancel out, as the two bools subtract to 0. */
        const int dx = held_button(held, RETRO_DEVICE_ID_JOYPAD_RIGHT) -
                       held_button(held, RETRO_DEVICE_ID_JOYPAD_LEFT);
        const int dy = held_button(held, RETRO_DEVICE_ID_JOYPAD_DOWN) -
                       held_button(held, RETRO_DEVICE_ID_JOYPAD_UP);
        scene->player_x = clamp(scene->player_x + dx * PLAYER_SPEED, 0, DEMO_WIDTH - PLAYER_SIZE);
        scene->player_y =
            clamp(scene->player_y + dy * PLAYER_SPEED, 0, PLAYFIELD_HEIGHT - PLAYER_SIZE);
        ++scene->steps;
    }
}

/* Does no clipping: callers must pass a rectangle inside the frame, which the clamp in
   demo_scene_step ensures for the player. */
static void fill_rect(uint32_t* pixels, int x, int y, int w, int h, uint32_t colour) {
    for (int row = y; row < y + h; ++row) {
        for (int col = x; col < x + w; ++col) {
            pixels[row * DEMO_WIDTH + col] = colour;
        }
    }
}

static void draw_background(const DemoScene* scene, uint32_t* pixels) {
    /* Scrolls by one pixel every 20 ms of game time. */
    const uint32_t shift = (uint32_t)(scene->clock_usec / 20000);
    for (uint32_t y = 0; y < PLAYFIELD_HEIGHT; ++y) {
        for (uint32_t x = 0; x < DEMO_WIDTH; ++x) {
            /* The mask repeats the ramp every 256 pixels, and halving keeps red and green at 127
               or below. */
            pixels[y * DEMO_WIDTH + x] =
                rgb(((x + shift) & 0xFFu) / 2, ((y + shift / 2) & 0xFFu) / 2, 0x60);
        }
    }
}

static uint32_t player_colour(DemoButtons held) {
    const bool a = held_button(held, RETRO_DEVICE_ID_JOYPAD_A);
    const bool b = held_button(held, RETRO_DEVICE_ID_JOYPAD_B);
    if (a && b) {
        return rgb(0xFF, 0xE0, 0x40);
    }
    if (a) {
        return rgb(0xFF, 0x40, 0x40);
    }
    if (b) {
        return rgb(0x40, 0xFF, 0x40);
    }
    return rgb(0xF0, 0xF0, 0xF0);
}

static void draw_step_bar(const DemoScene* scene, uint32_t* pixels) {
    /* Modulo 321 lets the bar reach all 320 pixels before it restarts: step 320 fills it and step
       321 empties it. */
    const int filled = (int)(scene->steps % (DEMO_WIDTH + 1));
    fill_rect(pixels, 0, PLAYFIELD_HEIGHT, DEMO_WIDTH, BAR_HEIGHT, rgb(0x20, 0x20, 0x20));
    fill_rect(pixels, 0, PLAYFIELD_HEIGHT, filled, BAR_HEIGHT, rgb(0x40, 0xE0, 0xFF));
}

void demo_scene_draw(const DemoScene* scene, DemoButtons held, bool debug_mode, uint32_t* pixels) {
    /* Until the host gives game time the game has not started: black. */
    if (!scene->clock_started) {
        memset(pixels, 0, (size_t)DEMO_PITCH * DEMO_HEIGHT);
        return;
    }
    draw_background(scene, pixels);
    fill_rect(pixels, scene->player_x, scene->player_y, PLAYER_SIZE, PLAYER_SIZE,
              player_colour(held));
    draw_step_bar(scene, pixels);
    if (debug_mode) {
        fill_rect(pixels, 0, 0, 8, 8, rgb(0xFF, 0x00, 0xFF));
    }
}
