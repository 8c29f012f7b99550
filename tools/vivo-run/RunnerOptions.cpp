#include "RunnerOptions.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace {

// The runtime changes the working directory to the game folder before the
// core opens anything, so relative paths would no longer lead anywhere.
std::string absolutePath(const std::string& path) {
    return path.empty() ? path : std::filesystem::absolute(path).lexically_normal().string();
}

// One command-line flag: whether it takes a value, and how it changes the
// options (answering an error text for a value it cannot take).
struct Flag {
    std::string_view name;
    std::string_view valueName; // empty for a flag without a value
    std::string_view help;
    std::function<std::optional<std::string>(RunnerOptions&, const std::string& value)> apply;
};

const std::vector<Flag>& flags() {
    static const std::vector<Flag> table = {
        {"--game", "DIR", "the game folder (required)",
         [](RunnerOptions& options, const std::string& value) {
             options.gamePath = absolutePath(value);
             return std::optional<std::string>();
         }},
        {"--saves", "DIR", "the save folder",
         [](RunnerOptions& options, const std::string& value) {
             options.savePath = absolutePath(value);
             return std::optional<std::string>();
         }},
        {"--core", "PATH", "the core library, instead of the one in the app folder",
         [](RunnerOptions& options, const std::string& value) {
             options.corePath = absolutePath(value);
             return std::optional<std::string>();
         }},
        {"--debug", "", "turn on the core's debug mode",
         [](RunnerOptions& options, const std::string&) {
             options.debugMode = true;
             return std::optional<std::string>();
         }},
    };
    return table;
}

const Flag* findFlag(std::string_view name) {
    for (const auto& flag : flags()) {
        if (flag.name == name) {
            return &flag;
        }
    }
    return nullptr;
}

} // namespace

std::variant<RunnerOptions, UsageError> parseRunnerArguments(const std::vector<std::string>& args) {
    RunnerOptions options;
    bool gameGiven = false;
    for (size_t at = 0; at < args.size(); ++at) {
        const Flag* flag = findFlag(args[at]);
        if (flag == nullptr) {
            return UsageError{args[at].starts_with("-") ? "unknown option " + args[at]
                                                        : "unexpected argument " + args[at]};
        }
        std::string value;
        if (!flag->valueName.empty()) {
            if (at + 1 >= args.size()) {
                return UsageError{"missing value for " + std::string(flag->name)};
            }
            value = args[++at];
        }
        if (auto error = flag->apply(options, value)) {
            return UsageError{*error};
        }
        gameGiven = gameGiven || flag->name == "--game";
    }
    if (!gameGiven) {
        return UsageError{"--game is required"};
    }
    return options;
}

std::string runnerUsage() {
    std::string usage = "usage: vivo-run";
    std::string details;
    for (const auto& flag : flags()) {
        std::string spelled(flag.name);
        if (!flag.valueName.empty()) {
            spelled += " " + std::string(flag.valueName);
        }
        usage += flag.name == "--game" ? " " + spelled : " [" + spelled + "]";
        details += "  " + spelled +
                   std::string(spelled.size() < 14 ? 14 - spelled.size() : 1, ' ') +
                   std::string(flag.help) + "\n";
    }
    return usage + "\n" + details;
}
