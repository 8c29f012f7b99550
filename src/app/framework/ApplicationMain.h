#pragma once

#include <optional>
#include <string>

namespace vivo {

// The desktop's application main function: reads the command line
// (`[APP_FOLDER] [-- ARGS...]`), creates the application and its delegate
// from the registered class `delegateClassName`, launches it, connects its
// window scene, and turns the main loop until the app ends. Answers the exit
// status. `principalClassName` names another application class; none (the
// only kind the desktop has) is the default one.
int applicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                    const std::string& delegateClassName);

} // namespace vivo
