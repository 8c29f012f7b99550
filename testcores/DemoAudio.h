/* The demo game's sound: a quiet triangle tone whose pitch follows the held
 * buttons, plus a short blip on each new press. Integer-only, so the same
 * input always gives the same samples. */
#ifndef VIVO_DEMO_AUDIO_H
#define VIVO_DEMO_AUDIO_H

#include "DemoScene.h"

#include <stddef.h>
#include <stdint.h>

#define DEMO_SAMPLE_RATE 48000
/* One 60 Hz frame of sound. */
#define DEMO_AUDIO_FRAMES_PER_CALL 800

typedef struct DemoTone {
    uint32_t phase;
    uint32_t blip_phase;
    uint32_t blip_frames_left;
} DemoTone;

void demo_tone_reset(DemoTone* tone);
void demo_tone_blip(DemoTone* tone);
/* Writes frames of interleaved left/right samples. */
void demo_tone_render(DemoTone* tone, DemoButtons held, int16_t* stereo, size_t frames);

#endif
