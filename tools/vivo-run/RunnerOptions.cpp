/*
 * Turns the command line into a RunnerOptions, or into a UsageError holding the first problem met.
 * A single table of flags drives both the parser and the usage text, so a new entry there is
 * parsed and documented at once. The parser looks each argument up, takes the following one as its
 * value if the flag wants one, and lets the flag's own function check and store it. Paths are made
 * absolute on the way, and counts, spans and button names are checked before a run starts.
 */
#include "RunnerOptions.h"

#include "frame/InputState.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

// The runtime changes the working directory to the game folder before the
// core opens anything, so relative paths would no longer lead anywhere.
std::string absolutePath(const std::string& path) {
    // Empty stays empty, because RunnerOptions uses "" for a path that was not given.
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

// Accepts a decimal integer only if it fills the text to its end: "12" gives 12, while "12x" stops
// after two characters and gives nothing. A value too large for long long makes stoll throw, which
// also ends as nothing.
std::optional<int64_t> parseInteger(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    size_t used = 0;
    try {
        const long long value = std::stoll(text, &used, 10);
        return used == text.size() ? std::optional<int64_t>(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A non-negative integer without a plus sign: "+5" parses as 5 but is turned down here. Reading
// text[0] is fine because parseInteger has already refused empty text.
std::optional<uint64_t> parseCount(const std::string& text) {
    const auto value = parseInteger(text);
    return value && *value >= 0 && text[0] != '+' ? std::optional<uint64_t>(uint64_t(*value))
                                                  : std::nullopt;
}

std::string buttonNameList() {
    std::string list;
    for (const auto name : vivo::joypadButtonNames()) {
        list += (list.empty() ? "" : ", ") + std::string(name);
    }
    return list;
}

struct HeldSpan {
    std::string what;
    uint64_t first;
    uint64_t last;
};

// WHAT@FIRST-LAST, refreshes numbered from 1; WHAT may hold any text, '@' too.
std::optional<HeldSpan> parseHeldSpan(const std::string& value) {
    // Splitting at the last '@' lets WHAT contain one: "a@b@3-10" gives WHAT "a@b", first 3 and
    // last 10.
    const auto at = value.rfind('@');
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const auto span = value.substr(at + 1);
    const auto dash = span.find('-');
    if (dash == std::string::npos) {
        return std::nullopt;
    }
    const auto first = parseCount(span.substr(0, dash));
    const auto last = parseCount(span.substr(dash + 1));
    // Refresh 0 does not exist, so a span from 0 would never begin. A reversed span such as 5-2 is
    // refused too, while 5-5 holds for a single refresh.
    if (!first || !last || *first == 0 || *last < *first) {
        return std::nullopt;
    }
    return HeldSpan{value.substr(0, at), *first, *last};
}

// Built on the first call and kept for the whole program, so the pointers findFlag hands out stay
// valid. Each function returns an empty optional when it accepts the value. Repeating --press or
// --key adds another entry; repeating another flag with a value replaces the earlier one.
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
             // The runtime would quietly fall back to the app folder's core.
             std::error_code error;
             // The error_code overload reports a failed lookup as false instead of throwing, so an
             // unreadable path ends in the same message.
             if (value.empty() || !std::filesystem::exists(value, error)) {
                 return std::optional<std::string>("no such core: " + value);
             }
             options.corePath = absolutePath(value);
             return std::optional<std::string>();
         }},
        {"--debug", "", "turn on the core's debug mode",
         [](RunnerOptions& options, const std::string&) {
             options.debugMode = true;
             return std::optional<std::string>();
         }},
        {"--frames", "N", "run N display refreshes, then report",
         [](RunnerOptions& options, const std::string& value) {
             const auto frames = parseCount(value);
             // The 0 stored for a bad count is never used, since the error returned next makes the
             // parser discard the options.
             options.frames = frames.value_or(0);
             return frames ? std::optional<std::string>()
                           : std::optional<std::string>("--frames takes a count, not " + value);
         }},
        {"--fast", "K", "fast-forward multiplier, passed on unchanged",
         [](RunnerOptions& options, const std::string& value) {
             options.fastMultiplier = parseInteger(value);
             return options.fastMultiplier
                        ? std::optional<std::string>()
                        : std::optional<std::string>("--fast takes an integer, not " + value);
         }},
        {"--unthrottled", "", "refresh back to back instead of at 60 Hz",
         [](RunnerOptions& options, const std::string&) {
             options.unthrottled = true;
             return std::optional<std::string>();
         }},
        {"--press", "NAME@FIRST-LAST", "hold a button over refreshes FIRST to LAST",
         [](RunnerOptions& options, const std::string& value) {
             const auto span = parseHeldSpan(value);
             if (!span) {
                 return std::optional<std::string>("--press takes NAME@FIRST-LAST, not " + value);
             }
             // Checked here so that a misspelled name stops the run before it starts and the
             // message can list the valid ones.
             if (!vivo::joypadIdForButtonName(span->what)) {
                 return std::optional<std::string>("--press: no button is named \"" + span->what +
                                                   "\"; the names are " + buttonNameList());
             }
             options.presses.push_back({span->what, span->first, span->last});
             return std::optional<std::string>();
         }},
        {"--key", "CODE@FIRST-LAST", "hold a keyboard key over refreshes FIRST to LAST",
         [](RunnerOptions& options, const std::string& value) {
             const auto span = parseHeldSpan(value);
             // A code exists only if the span parsed, so testing the code alone covers both
             // failures. Unlike a count, it may be negative.
             const auto code = span ? parseInteger(span->what) : std::nullopt;
             if (!code) {
                 return std::optional<std::string>("--key takes CODE@FIRST-LAST, not " + value);
             }
             options.keys.push_back({*code, span->first, span->last});
             return std::optional<std::string>();
         }},
        {"--watchdog", "SECONDS", "exit 3 when a core call has run this long (30; 0: never)",
         [](RunnerOptions& options, const std::string& value) {
             const auto seconds = parseCount(value);
             options.watchdogSeconds = seconds.value_or(0);
             return seconds ? std::optional<std::string>()
                            : std::optional<std::string>(
                                  "--watchdog takes a count of seconds, not " + value);
         }},
        {"--screenshot", "FILE.png", "save the game view's last picture as PNG",
         [](RunnerOptions& options, const std::string& value) {
             options.screenshotPath = absolutePath(value);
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
            // The leading dash only selects the wording; both cases are errors. Names must match
            // exactly, so "--frames=10" is an unknown option.
            return UsageError{args[at].starts_with("-") ? "unknown option " + args[at]
                                                        : "unexpected argument " + args[at]};
        }
        std::string value;
        if (!flag->valueName.empty()) {
            if (at + 1 >= args.size()) {
                return UsageError{"missing value for " + std::string(flag->name)};
            }
            // Steps over the value so the loop does not read it as a flag. The value is taken as
            // it stands, even if it begins with a dash: "--fast -1" passes on -1.
            value = args[++at];
        }
        if (auto error = flag->apply(options, value)) {
            return UsageError{*error};
        }
        gameGiven = gameGiven || flag->name == "--game";
    }
    // Tested after the loop because flags may come in any order; a bad argument is therefore
    // reported ahead of a missing --game.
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
        // Brackets mark what is optional, and --game is the one flag required.
        usage += flag.name == "--game" ? " " + spelled : " [" + spelled + "]";
        // Pads the spelling to 24 characters so the help texts line up: "--game DIR" has 10 and
        // gets 14 spaces. A spelling of 24 or more still gets one, which also keeps the unsigned
        // subtraction from wrapping.
        details += "  " + spelled +
                   std::string(spelled.size() < 24 ? 24 - spelled.size() : 1, ' ') +
                   std::string(flag.help) + "\n";
    }
    return usage + "\n" + details;
}
