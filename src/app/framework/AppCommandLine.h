#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vivo {

// What the app was started with: `[APP_FOLDER] [--url URL] [-- ARGS...]`, or
// `--dev SOURCE_FOLDER [-- ARGS...]`.
struct AppCommandLine {
    std::string appFolder;                   // empty: the folder of the executable
    std::optional<std::string> sourceFolder; // --dev: bundled and run from source
    std::optional<std::string> url;          // a link to open the app with
    std::vector<std::string> scriptArguments;
};

struct AppUsageError {
    std::string message; // empty when help was asked for
};

std::variant<AppCommandLine, AppUsageError>
parseAppCommandLine(const std::vector<std::string>& arguments);
const char* appUsage();

} // namespace vivo
