/* The demo game's world: a player square on an animated background, moved by
 * the d-pad, advanced only by the game clock the host drives. */
#ifndef VIVO_DEMO_SCENE_H
#define VIVO_DEMO_SCENE_H

#include <stdbool.h>
#include <stdint.h>

#define DEMO_WIDTH 320
#define DEMO_HEIGHT 240
#define DEMO_PITCH (DEMO_WIDTH * 4)
/* One game step at 60 steps a second. */
#define DEMO_STEP_USEC 16666

/* Joypad buttons as a mask: bit n is joypad id n. */
typedef uint16_t DemoButtons;
#define DEMO_BUTTON(id) ((DemoButtons)(1u << (id)))

typedef struct DemoScene {
    bool clock_started;
    int64_t clock_usec;   /* game time handed over by the host */
    int64_t pending_usec; /* game time not yet turned into steps */
    uint32_t steps;
    int player_x;
    int player_y;
} DemoScene;

void demo_scene_reset(DemoScene* scene);
/* Adds game time; only this makes the scene move. */
void demo_scene_advance_clock(DemoScene* scene, int64_t usec);
/* Turns the pending game time into steps, moving the player by the d-pad. */
void demo_scene_step(DemoScene* scene, DemoButtons held);
/* Draws one XRGB8888 frame of DEMO_HEIGHT rows of DEMO_PITCH bytes. */
void demo_scene_draw(const DemoScene* scene, DemoButtons held, bool debug_mode, uint32_t* pixels);

#endif
