#pragma once

#include <string>
#include <variant>
#include <vector>

// What the command line asks of one headless run.
struct RunnerOptions {
    std::string gamePath;
    std::string savePath; // "" when not given
    std::string corePath; // "" when not given: the runtime looks in the app folder
    bool debugMode = false;
};

struct UsageError {
    std::string message;
};

// Parses the arguments after the program name.
std::variant<RunnerOptions, UsageError> parseRunnerArguments(const std::vector<std::string>& args);

std::string runnerUsage();
