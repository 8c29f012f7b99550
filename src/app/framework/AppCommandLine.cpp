/*
 * Turns the process arguments into an AppCommandLine or a usage error. One pass reads options and
 * the app folder up to "--"; checks on combinations follow the loop, so the order of the options
 * does not matter.
 */
#include "app/framework/AppCommandLine.h"

namespace vivo {

std::variant<AppCommandLine, AppUsageError>
parseAppCommandLine(const std::vector<std::string>& arguments) {
    AppCommandLine line;
    size_t index = 0;
    for (; index < arguments.size(); ++index) {
        const auto& argument = arguments[index];
        if (argument == "--") {
            // Steps past "--" so that index is at the first script argument. For "app -- -x" it
            // ends at 2, and only "-x" is handed on.
            ++index;
            break;
        }
        if (argument == "-h" || argument == "--help") {
            return AppUsageError{};
        }
        if (argument == "--url") {
            if (index + 1 == arguments.size()) {
                return AppUsageError{"--url needs a link"};
            }
            // Takes the next argument whatever it looks like, and the increment keeps the loop
            // from reading it again. A repeated option replaces the earlier value.
            line.url = arguments[++index];
            continue;
        }
        if (argument == "--dev") {
            if (index + 1 == arguments.size()) {
                return AppUsageError{"--dev needs an app's source folder"};
            }
            line.sourceFolder = arguments[++index];
            continue;
        }
        // The empty check has to come first, before the first character is read. A lone "-" also
        // counts as an unknown option.
        if (!argument.empty() && argument[0] == '-') {
            return AppUsageError{"unknown option " + argument};
        }
        if (!line.appFolder.empty()) {
            return AppUsageError{"more than one app folder: " + line.appFolder + " and " +
                                 argument + " (script arguments go after --)"};
        }
        line.appFolder = argument;
    }
    if (line.sourceFolder && !line.appFolder.empty()) {
        return AppUsageError{"--dev runs from a source folder, not from the app folder " +
                             line.appFolder};
    }
    if (line.sourceFolder && line.url) {
        return AppUsageError{"--dev takes no --url"};
    }
    // Without "--" the loop ends with index at the size, so this range is empty.
    line.scriptArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(index),
                                arguments.end());
    return line;
}

const char* appUsage() {
    return "usage: vivo-app [APP_FOLDER] [--url URL] [-- ARGS...]\n"
           "       vivo-app --dev SOURCE_FOLDER [-- ARGS...]\n"
           "  APP_FOLDER  holds Frameworks/ (the core) and Resources/main.jsbundle;\n"
           "              default: the folder vivo-app is in\n"
           "  --url URL   a link for the app: its initial URL, or, when the app already\n"
           "              runs from that folder, handed to it as a \"url\" event\n"
           "  --dev SOURCE_FOLDER  bundles the app's source folder and runs it with the\n"
           "              demo core (unless it holds Frameworks/); errors show in the\n"
           "              window, and every saved edit reloads the script, not the game\n"
           "              (F5 reloads, Escape closes an error)\n"
           "  ARGS        handed to the script as NativeModules.AppProcess.argv\n";
}

} // namespace vivo
