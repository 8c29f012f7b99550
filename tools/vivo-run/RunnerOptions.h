#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What the command line asks of one headless run.
struct RunnerOptions {
    std::string gamePath;
    std::string savePath; // "" when not given
    std::string corePath; // "" when not given: the runtime looks in the app folder
    bool debugMode = false;
    uint64_t frames = 0; // display refreshes to run; 0: report right after the start
    std::optional<int64_t> fastMultiplier;
    bool unthrottled = false;
    // Held from just before refresh `first` to just after refresh `last`.
    struct HeldButton {
        std::string name;
        uint64_t first;
        uint64_t last;
    };
    struct HeldKey {
        int64_t code;
        uint64_t first;
        uint64_t last;
    };
    std::vector<HeldButton> presses;
    std::vector<HeldKey> keys;
    std::string screenshotPath; // "" when not asked for
    // How long a call into the core may go without returning before the
    // runner gives up; 0: no limit.
    uint64_t watchdogSeconds = 30;
};

struct UsageError {
    std::string message;
};

// Parses the arguments after the program name.
std::variant<RunnerOptions, UsageError> parseRunnerArguments(const std::vector<std::string>& args);

std::string runnerUsage();
