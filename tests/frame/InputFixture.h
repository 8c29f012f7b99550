/*
 * Base for the input tests: it puts a new runtime and list into the process-wide slots before a
 * test and empties them after it. The helpers query through inputStateCallback, so a test sees
 * what a core would be told. Script presses made on `runtime` show only while it is the active
 * one.
 */
#pragma once

#include "frame/ControllerPolling.h"
#include "libretro/libretro.h"
#include "platform/input/FakeControllerList.h"
#include "runtime/ActiveRuntime.h"
#include "runtime/CoreCallbacks.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <gtest/gtest.h>

#include <memory>

namespace vivo::test {

// A fresh active runtime, empty controller tables and a fake controller list
// in use; all undone afterwards, since the tables and the list are
// process-wide.
class InputFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        controllerButtonStates.fill(0);
        controllerAnalogStates.fill(0);
        setControllerList(controllers);
        setActiveRuntime(runtime);
    }
    void TearDown() override {
        setActiveRuntime(nullptr);
        setControllerList(nullptr);
        controllerButtonStates.fill(0);
        controllerAnalogStates.fill(0);
    }

    // Static, so that a lambda without captures can call it.
    static int16_t joypad(unsigned id, unsigned port = 0) {
        return inputStateCallback(port, RETRO_DEVICE_JOYPAD, 0, id);
    }
    // The index asks for a button's level rather than a stick's position; `id` is still a joypad
    // id.
    static int16_t analogButton(unsigned id) {
        return inputStateCallback(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_BUTTON, id);
    }
    static int16_t keyboard(unsigned key) {
        return inputStateCallback(0, RETRO_DEVICE_KEYBOARD, 0, key);
    }

    // GoogleTest builds a new fixture object for each test, so no script press carries over.
    std::shared_ptr<VivoZizEzererevRuntime> runtime = std::make_shared<VivoZizEzererevRuntime>();
    std::shared_ptr<FakeControllerList> controllers = std::make_shared<FakeControllerList>();
};

} // namespace vivo::test
