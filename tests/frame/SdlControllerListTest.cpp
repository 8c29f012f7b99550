#include "platform/input/SdlControllerList.h"
#include "InputFixture.h"

#include <SDL.h>

namespace vivo::test {
namespace {

// SDL 2.26 gives a virtual joystick of the game-controller type a mapping of
// its own (buttons in SDL's button order, axes in its axis order), so no
// mapping string is needed. A trigger axis spans the whole joystick range,
// which SDL folds onto 0..32767: -32768 is released, 0 reads 16383.
class SdlControllerListTest : public InputFixture {
  protected:
    void SetUp() override {
        InputFixture::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        setControllerList(sdlControllers);
    }
    void TearDown() override {
        setControllerList(nullptr);
        sdlControllers.reset();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        InputFixture::TearDown();
    }

    // Attaches a virtual device and opens it so the test can move its inputs.
    static SDL_Joystick* attach(SDL_JoystickType type, int axes, int buttons) {
        const int index = SDL_JoystickAttachVirtual(type, axes, buttons, 0);
        return index < 0 ? nullptr : SDL_JoystickOpen(index);
    }
    static void detach(SDL_Joystick* joystick) {
        SDL_JoystickDetachVirtual(SDL_JoystickInstanceID(joystick));
        SDL_JoystickClose(joystick);
    }

    std::shared_ptr<SdlControllerList> sdlControllers =
        std::make_shared<SdlControllerList>(std::chrono::microseconds(0));
};

TEST_F(SdlControllerListTest, VirtualGameControllerReachesTheInputQueries) {
    SDL_Joystick* pad = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                               SDL_CONTROLLER_BUTTON_MAX);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    // A device SDL knows only as a joystick has no layout to read: skipped.
    SDL_Joystick* plain = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4);
    ASSERT_NE(plain, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualButton(plain, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(plain, 0, SDL_JOYSTICK_AXIS_MAX);

    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_BACK, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN); // up
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MAX);
    inputPollCallback();

    const struct {
        unsigned id;
        int16_t digital;
        int16_t analog;
    } held[] = {
        {RETRO_DEVICE_ID_JOYPAD_A, 1, 32767},      {RETRO_DEVICE_ID_JOYPAD_B, 0, 0},
        {RETRO_DEVICE_ID_JOYPAD_SELECT, 1, 32767}, {RETRO_DEVICE_ID_JOYPAD_START, 1, 32767},
        {RETRO_DEVICE_ID_JOYPAD_L3, 1, 32767},     {RETRO_DEVICE_ID_JOYPAD_R3, 0, 0},
        {RETRO_DEVICE_ID_JOYPAD_UP, 1, 32767},     {RETRO_DEVICE_ID_JOYPAD_DOWN, 0, 0},
        {RETRO_DEVICE_ID_JOYPAD_LEFT, 0, 0},       {RETRO_DEVICE_ID_JOYPAD_RIGHT, 0, 0},
        {RETRO_DEVICE_ID_JOYPAD_L2, 1, 16383},     {RETRO_DEVICE_ID_JOYPAD_R2, 1, 32767},
    };
    for (const auto& h : held) {
        EXPECT_EQ(joypad(h.id), h.digital) << "id " << h.id;
        EXPECT_EQ(analogButton(h.id), h.analog) << "id " << h.id;
    }
    EXPECT_EQ(sdlControllers->connectedControllers().size(), 1u);

    // Released between polls; SDL only shows it after its update.
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MAX); // down
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    inputPollCallback();
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_A), 0);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_UP), 0);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_DOWN), 1);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_L2), 0);
    EXPECT_EQ(analogButton(RETRO_DEVICE_ID_JOYPAD_L2), 0);

    // A disconnected controller is dropped at the next poll.
    detach(pad);
    inputPollCallback();
    for (unsigned id = 0; id < 16; ++id) {
        EXPECT_EQ(joypad(id), 0) << id;
        EXPECT_EQ(analogButton(id), 0) << id;
    }
    EXPECT_TRUE(sdlControllers->connectedControllers().empty());
    detach(plain);
}

// A plain pad (no sticks, no analog triggers) still has start, back and
// stick buttons in its mapping; they reach the game, and the axes it lacks
// read as at rest.
TEST_F(SdlControllerListTest, PadWithoutAxesReachesTheGameWithEveryButton) {
    SDL_Joystick* pad = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0, SDL_CONTROLLER_BUTTON_MAX);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    for (auto button :
         {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_LEFTSTICK,
          SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_B}) {
        SDL_JoystickSetVirtualButton(pad, button, SDL_PRESSED);
    }
    inputPollCallback();

    for (unsigned id :
         {RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_SELECT, RETRO_DEVICE_ID_JOYPAD_L3,
          RETRO_DEVICE_ID_JOYPAD_R3, RETRO_DEVICE_ID_JOYPAD_B}) {
        EXPECT_EQ(joypad(id), 1) << "id " << id;
    }
    for (unsigned id :
         {RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_DOWN, RETRO_DEVICE_ID_JOYPAD_LEFT,
          RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_R2}) {
        EXPECT_EQ(joypad(id), 0) << "id " << id;
        EXPECT_EQ(analogButton(id), 0) << "id " << id;
    }
    detach(pad);
}

} // namespace
} // namespace vivo::test
