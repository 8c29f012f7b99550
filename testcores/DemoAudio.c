/*
 * Synthesises the demo's sound: a triangle tone pitched by the held buttons, with a fading blip
 * mixed in. DemoTone carries both phases between renders, so consecutive buffers join up.
 * demo_tone_blip only arms a counter, which demo_tone_render runs down.
 */
#include "DemoAudio.h"

#include "libretro/libretro.h"

#include <string.h>

#define BASE_HZ 220
#define TONE_AMPLITUDE 2000
#define BLIP_HZ 880
#define BLIP_AMPLITUDE 4000
/* 48000 / 20 = 2400 frames, or 50 ms. */
#define BLIP_FRAMES (DEMO_SAMPLE_RATE / 20)

/* The first held button in this order sets the tone's pitch. */
static const struct {
    unsigned id;
    uint32_t hz;
} pitch_table[] = {
    {RETRO_DEVICE_ID_JOYPAD_UP, 330},   {RETRO_DEVICE_ID_JOYPAD_DOWN, 165},
    {RETRO_DEVICE_ID_JOYPAD_LEFT, 196}, {RETRO_DEVICE_ID_JOYPAD_RIGHT, 262},
    {RETRO_DEVICE_ID_JOYPAD_A, 440},    {RETRO_DEVICE_ID_JOYPAD_B, 294},
};

static uint32_t tone_hz(DemoButtons held) {
    for (size_t i = 0; i < sizeof pitch_table / sizeof pitch_table[0]; ++i) {
        if (held & DEMO_BUTTON(pitch_table[i].id)) {
            return pitch_table[i].hz;
        }
    }
    return BASE_HZ;
}

static uint32_t phase_step(uint32_t hz) {
    /* The 32-bit range is one period, so overflow simply starts the next wave. 220 Hz gives a step
       of 19685266; the shift needs 64 bits. */
    return (uint32_t)(((uint64_t)hz << 32) / DEMO_SAMPLE_RATE);
}

/* Triangle wave over the 32-bit phase, scaled to amplitude. */
static int32_t triangle(uint32_t phase, int32_t amplitude) {
    const int32_t t = (int32_t)(phase >> 16);
    /* Rises from -16384 at t = 0 to 16383 at 32767, then falls from 16383 at 32768 to -16384 at
       65535. */
    const int32_t ramp = t < 32768 ? t - 16384 : 49151 - t;
    return ramp * amplitude / 16384;
}

void demo_tone_reset(DemoTone* tone) {
    memset(tone, 0, sizeof *tone);
}

void demo_tone_blip(DemoTone* tone) {
    tone->blip_phase = 0;
    tone->blip_frames_left = BLIP_FRAMES;
}

void demo_tone_render(DemoTone* tone, DemoButtons held, int16_t* stereo, size_t frames) {
    const uint32_t step = phase_step(tone_hz(held));
    const uint32_t blip_step = phase_step(BLIP_HZ);
    for (size_t i = 0; i < frames; ++i) {
        int32_t sample = triangle(tone->phase, TONE_AMPLITUDE);
        tone->phase += step;
        if (tone->blip_frames_left > 0) {
            /* Fades out linearly over its length. */
            const int32_t amplitude =
                (int32_t)((int64_t)BLIP_AMPLITUDE * tone->blip_frames_left / BLIP_FRAMES);
            sample += triangle(tone->blip_phase, amplitude);
            tone->blip_phase += blip_step;
            --tone->blip_frames_left;
        }
        /* The sum stays within 2000 + 4000 = 6000 either way, so the cast loses nothing. */
        stereo[2 * i] = (int16_t)sample;
        stereo[2 * i + 1] = (int16_t)sample;
    }
}
