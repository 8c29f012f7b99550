/*
 * Feeds made-up controllers to the input poll and checks what it leaves in two shared tables,
 * controllerButtonStates and controllerAnalogStates, indexed by joypad id. A test fills a profile,
 * wraps it in a Controller and calls poll, which swaps the connected list and runs
 * inputPollCallback once. The result is then read from the tables directly, or through joypad and
 * analogButton, which combine or reinterpret the stored state. The tables keep their contents
 * between polls, so tests that loop over cases depend on each poll clearing what the one before it
 * wrote.
 */
#include "InputFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace vivo::test {
namespace {

// Full level and the pressed flag together, so an element set to this counts as down whether the
// poll looks at its value or at its flag.
constexpr ButtonElement kPressed{1.0f, true};
// NaN compares false with every threshold, so a stick or trigger that reports it must come out as
// released, with level 0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A controller with the extended profile; like the phone's, it also offers
// the basic one.
Controller extendedController(const ExtendedGamepadProfile& pad = {}) {
    Controller controller;
    controller.extendedGamepad = pad;
    // Both profiles carry the same buttons, so a test that has to tell which one was read must
    // overwrite gamepad afterwards.
    controller.gamepad = pad;
    return controller;
}

// Leaves extendedGamepad unset, which is what makes the poll fall back to the basic profile.
Controller basicController(const GamepadProfile& pad) {
    Controller controller;
    controller.gamepad = pad;
    return controller;
}

// Any nonzero state counts as pressed. Comparing the whole set makes a test fail on an extra press
// as well as on a missing one.
std::set<unsigned> pressedIds() {
    std::set<unsigned> ids;
    for (unsigned id = 0; id < 16; ++id) {
        if (controllerButtonStates[id] != 0) {
            ids.insert(id);
        }
    }
    return ids;
}

class ControllerPolling : public InputFixture {
  protected:
    // The given list replaces the earlier one entirely, so an empty list stands for every
    // controller being disconnected.
    void poll(std::vector<Controller> connected) {
        controllers->controllers = std::move(connected);
        inputPollCallback();
    }
};

TEST_F(ControllerPolling, NoControllerLeavesOnlyTheScriptLayer) {
    // Both tables start dirty, so the zeros below can only come from the poll clearing them with
    // nobody connected.
    controllerButtonStates.fill(1);
    controllerAnalogStates.fill(500);
    poll({});
    EXPECT_EQ(pressedIds(), std::set<unsigned>{});
    for (unsigned id = 0; id < 16; ++id) {
        EXPECT_EQ(controllerAnalogStates[id], 0) << id;
    }
    // No second poll is needed here: joypad sees a button set on the runtime even though the
    // controller table is empty.
    runtime->setButton("x", true);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_X), 1);
}

TEST_F(ControllerPolling, WithoutAnActiveRuntimeThePollDoesNothing) {
    setActiveRuntime(nullptr);
    // A stale A is planted while the controller holds B. A alone must remain, which shows that the
    // poll neither cleared the table nor read the controller.
    controllerButtonStates[RETRO_DEVICE_ID_JOYPAD_A] = 1;
    ExtendedGamepadProfile pad;
    pad.buttonB = kPressed;
    poll({extendedController(pad)});
    EXPECT_EQ(pressedIds(), std::set<unsigned>{RETRO_DEVICE_ID_JOYPAD_A});
}

TEST_F(ControllerPolling, EachExtendedElementSetsItsJoypadId) {
    // The ids are spelled out as libretro's numbers, so the mapping is checked by value. Menu
    // lands on Start (3) and Options on Select (2).
    const struct {
        const char* element;
        std::function<void(ExtendedGamepadProfile&)> press;
        unsigned id;
    } cases[] = {
        {"dpad.up", [](auto& p) { p.dpad.up = kPressed; }, 4},
        {"dpad.down", [](auto& p) { p.dpad.down = kPressed; }, 5},
        {"dpad.left", [](auto& p) { p.dpad.left = kPressed; }, 6},
        {"dpad.right", [](auto& p) { p.dpad.right = kPressed; }, 7},
        {"buttonA", [](auto& p) { p.buttonA = kPressed; }, 8},
        {"buttonB", [](auto& p) { p.buttonB = kPressed; }, 0},
        {"buttonX", [](auto& p) { p.buttonX = kPressed; }, 9},
        {"buttonY", [](auto& p) { p.buttonY = kPressed; }, 1},
        {"leftShoulder", [](auto& p) { p.leftShoulder = kPressed; }, 10},
        {"rightShoulder", [](auto& p) { p.rightShoulder = kPressed; }, 11},
        {"leftTrigger", [](auto& p) { p.leftTrigger = kPressed; }, 12},
        {"rightTrigger", [](auto& p) { p.rightTrigger = kPressed; }, 13},
        {"buttonMenu", [](auto& p) { p.buttonMenu = kPressed; }, 3},
        {"buttonOptions", [](auto& p) { p.buttonOptions = kPressed; }, 2},
        {"leftThumbstickButton", [](auto& p) { p.leftThumbstickButton = kPressed; }, 14},
        {"rightThumbstickButton", [](auto& p) { p.rightThumbstickButton = kPressed; }, 15},
    };
    for (const auto& c : cases) {
        ExtendedGamepadProfile pad;
        c.press(pad);
        poll({extendedController(pad)});
        EXPECT_EQ(pressedIds(), std::set<unsigned>{c.id}) << c.element;
    }
}

TEST_F(ControllerPolling, LeftStickCountsAsADirectionFromThreshold) {
    // The threshold is inclusive: 0.35 counts and 0.34 does not. Positive y is up. The axes are
    // judged separately, so (1, -1) gives Right and Down at once.
    const struct {
        float x, y;
        std::set<unsigned> ids;
    } cases[] = {
        {0.35f, 0.0f, {RETRO_DEVICE_ID_JOYPAD_RIGHT}},
        {0.34f, 0.0f, {}},
        {-0.35f, 0.0f, {RETRO_DEVICE_ID_JOYPAD_LEFT}},
        {-0.34f, 0.0f, {}},
        {0.0f, 0.35f, {RETRO_DEVICE_ID_JOYPAD_UP}},
        {0.0f, -0.35f, {RETRO_DEVICE_ID_JOYPAD_DOWN}},
        {0.0f, -0.34f, {}},
        {1.0f, -1.0f, {RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_DOWN}},
        {kNaN, kNaN, {}},
    };
    for (const auto& c : cases) {
        ExtendedGamepadProfile pad;
        pad.leftThumbstick = {c.x, c.y};
        poll({extendedController(pad)});
        EXPECT_EQ(pressedIds(), c.ids) << "x " << c.x << " y " << c.y;
        EXPECT_EQ(controllerAnalogStates[RETRO_DEVICE_ID_JOYPAD_L2], 0);
    }
}

// Both triggers at the same level, never reported pressed unless stated.
TEST_F(ControllerPolling, TriggerLevelsScaleAndPressFromFivePercent) {
    // The level is the value limited to 0..1, times 32767, with the fraction cut off: 0.25 gives
    // 8191.75, stored as 8191, and 1.5 gives 32767. The button is down from 0.05 or when the
    // device reports it pressed, so {0.0, true} is down at level 0.
    const struct {
        float value;
        bool reportedPressed;
        int16_t level;
        bool down;
    } cases[] = {
        {0.04f, false, 1310, false}, {0.05f, false, 1638, true}, {0.25f, false, 8191, true},
        {0.5f, false, 16383, true},  {1.0f, false, 32767, true}, {1.5f, false, 32767, true},
        {0.0f, false, 0, false},     {0.0f, true, 0, true},      {0.01f, true, 327, true},
        {-0.2f, false, 0, false},    {kNaN, false, 0, false},
    };
    for (const auto& c : cases) {
        ExtendedGamepadProfile pad;
        pad.leftTrigger = {c.value, c.reportedPressed};
        pad.rightTrigger = {c.value, c.reportedPressed};
        poll({extendedController(pad)});
        const std::string context = "value " + std::to_string(c.value);
        EXPECT_EQ(controllerAnalogStates[RETRO_DEVICE_ID_JOYPAD_L2], c.level) << context;
        EXPECT_EQ(controllerAnalogStates[RETRO_DEVICE_ID_JOYPAD_R2], c.level) << context;
        EXPECT_EQ(controllerButtonStates[RETRO_DEVICE_ID_JOYPAD_L2], c.down ? 1 : 0) << context;
        EXPECT_EQ(controllerButtonStates[RETRO_DEVICE_ID_JOYPAD_R2], c.down ? 1 : 0) << context;
    }
}

TEST_F(ControllerPolling, LightTriggerReachesTheCoreAsAnalogOnly) {
    ExtendedGamepadProfile pad;
    pad.leftTrigger = {0.04f, false};
    poll({extendedController(pad)});
    // 0.04 lies below the press threshold, yet its level is still passed on; only the digital
    // answer stays 0.
    EXPECT_EQ(analogButton(RETRO_DEVICE_ID_JOYPAD_L2), 1310);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_L2), 0);
}

TEST_F(ControllerPolling, NamedTriggerElementsTakeTheLargerLevelAndTheirPress) {
    ExtendedGamepadProfile pad;
    pad.leftTrigger = {0.2f, false};
    pad.rightTrigger = {0.3f, false};
    Controller controller = extendedController(pad);
    // Left has the larger named level, right the larger profile level, so each source wins once:
    // 0.6 * 32767 gives 19660 and 0.3 * 32767 gives 9830.
    controller.physicalInputProfile = PhysicalInputProfile{{
        {GCInputLeftTrigger, {0.6f, false}},
        {GCInputRightTrigger, {0.1f, false}},
    }};
    poll({controller});
    EXPECT_EQ(controllerAnalogStates[RETRO_DEVICE_ID_JOYPAD_L2], 19660);
    EXPECT_EQ(controllerAnalogStates[RETRO_DEVICE_ID_JOYPAD_R2], 9830);

    // A named element the device reports pressed counts even at a low level.
    pad.leftTrigger = {};
    controller = extendedController(pad);
    controller.physicalInputProfile = PhysicalInputProfile{{{GCInputLeftTrigger, {0.01f, true}}}};
    poll({controller});
    EXPECT_EQ(controllerButtonStates[RETRO_DEVICE_ID_JOYPAD_L2], 1);
    EXPECT_EQ(controllerAnalogStates[RETRO_DEVICE_ID_JOYPAD_L2], 327);
}

TEST_F(ControllerPolling, ButtonsAreFoundByNameOnlyInThePhysicalProfile) {
    // This controller has a leftTrigger in its extended profile but no physical profile, so the
    // lookup by name still finds nothing.
    Controller controller = extendedController();
    EXPECT_EQ(controllerButtonNamed(&controller, GCInputLeftTrigger), nullptr);

    controller.physicalInputProfile = PhysicalInputProfile{{{GCInputLeftTrigger, {0.5f, true}}}};
    const ButtonElement* found = controllerButtonNamed(&controller, GCInputLeftTrigger);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, 0.5f);
    // An unknown name, a null name and a null controller all answer nullptr, so callers need one
    // check only.
    EXPECT_EQ(controllerButtonNamed(&controller, GCInputRightTrigger), nullptr);
    EXPECT_EQ(controllerButtonNamed(&controller, nullptr), nullptr);
    EXPECT_EQ(controllerButtonNamed(nullptr, GCInputLeftTrigger), nullptr);
}

TEST_F(ControllerPolling, FlagsJoinOverControllersWhileTheLastDecidesTheLevels) {
    ExtendedGamepadProfile first;
    first.leftTrigger = {0.5f, false};
    first.buttonA = kPressed;
    ExtendedGamepadProfile second;
    // The second controller leaves its left trigger at rest. That overwrites the first one's level
    // with 0 but does not take back the L2 flag.
    second.buttonB = kPressed;
    poll({extendedController(first), extendedController(second)});

    EXPECT_EQ(pressedIds(), (std::set<unsigned>{RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_A,
                                                RETRO_DEVICE_ID_JOYPAD_B}));
    EXPECT_EQ(controllerAnalogStates[RETRO_DEVICE_ID_JOYPAD_L2], 0);
    // A set flag with a stored level of 0 is reported as full travel, so the press is not lost to
    // a core that reads only the analog value.
    EXPECT_EQ(analogButton(RETRO_DEVICE_ID_JOYPAD_L2), 32767);
}

TEST_F(ControllerPolling, BasicProfileSetsOnlyItsButtons) {
    GamepadProfile pad;
    pad.buttonA = kPressed;
    pad.rightShoulder = kPressed;
    poll({basicController(pad)});
    EXPECT_EQ(pressedIds(),
              (std::set<unsigned>{RETRO_DEVICE_ID_JOYPAD_A, RETRO_DEVICE_ID_JOYPAD_R}));

    // An extended controller later in the list still writes the levels; a
    // basic one never does.
    ExtendedGamepadProfile extended;
    extended.leftTrigger = {0.5f, false};
    // The basic controller is polled last, and the 0.5 from the extended one survives as 16383:
    // the level belongs to the last extended controller, not to the last in the list.
    poll({extendedController(extended), basicController(pad)});
    EXPECT_EQ(controllerAnalogStates[RETRO_DEVICE_ID_JOYPAD_L2], 16383);
}

TEST_F(ControllerPolling, TheExtendedProfileIsPreferredAndProfilelessControllersSkipped) {
    ExtendedGamepadProfile extended;
    extended.buttonX = kPressed;
    Controller controller = extendedController(extended);
    GamepadProfile basic;
    basic.buttonY = kPressed;
    // X exists only in the extended profile and Y only in the basic one, so a Y in the result
    // would mean both had been read.
    controller.gamepad = basic;
    poll({controller, Controller{}});
    EXPECT_EQ(pressedIds(), std::set<unsigned>{RETRO_DEVICE_ID_JOYPAD_X});
}

TEST_F(ControllerPolling, WithoutAnOptionsButtonSelectIsNeverSet) {
    ExtendedGamepadProfile pad;
    pad.buttonMenu = kPressed;
    pad.leftShoulder = kPressed;
    // An absent options button differs from a released one: the poll has to test for the element
    // before reading it.
    pad.buttonOptions.reset();
    poll({extendedController(pad)});
    EXPECT_EQ(controllerButtonStates[RETRO_DEVICE_ID_JOYPAD_SELECT], 0);
    EXPECT_EQ(controllerButtonStates[RETRO_DEVICE_ID_JOYPAD_START], 1);
}

TEST_F(ControllerPolling, ReleasedBetweenPollsIsNoLongerReported) {
    ExtendedGamepadProfile pad;
    pad.buttonA = kPressed;
    pad.rightTrigger = {0.8f, true};
    poll({extendedController(pad)});
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_A), 1);
    EXPECT_EQ(analogButton(RETRO_DEVICE_ID_JOYPAD_R2), 26213);

    // The same kind of pad, now with nothing held. For analogButton to read 0 the R2 flag must be
    // cleared along with the level, since a flag left over at level 0 would read as 32767.
    poll({extendedController()});
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_A), 0);
    EXPECT_EQ(joypad(RETRO_DEVICE_ID_JOYPAD_R2), 0);
    EXPECT_EQ(analogButton(RETRO_DEVICE_ID_JOYPAD_R2), 0);
}

} // namespace
} // namespace vivo::test
