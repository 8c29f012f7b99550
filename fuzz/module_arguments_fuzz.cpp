// The host module's decoding of script arguments: random JSON handed to each
// method must be taken or refused by the argument rules, never crash, and
// what is taken must reach the runtime as the rules say. Aborts on any
// violation.
#include "FuzzCheck.h"
#include "bridge/Arguments.h"
#include "host/VivoZizEzererevInitOptions.h"
#include "host/VivoZizEzererevModule.h"
#include "platform/log/SystemLog.h"
#include "runtime/TextTrim.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

using vivo::Value;

// --- models of the rules, written apart from the code under test ---

int64_t modelInteger(const Value& number) {
    // The unsigned test comes first because is_number_integer is true for unsigned values too.
    // Reading 9223372036854775808 as signed would not fit, so it is capped at INT64_MAX.
    if (number.is_number_unsigned()) {
        return std::min<uint64_t>(number.get<uint64_t>(), INT64_MAX);
    }
    if (number.is_number_integer()) {
        return number.get<int64_t>();
    }
    const double value = number.get<double>();
    // NaN fails both range comparisons below and would reach the cast, so it is given its own
    // result.
    if (std::isnan(value)) {
        return 0;
    }
    // 80-bit long double holds every int64 exactly.
    const long double truncated = std::trunc(static_cast<long double>(value));
    // Both ends are clamped before the cast, which is undefined for a value out of range. 1e300
    // gives INT64_MAX, while -2.7 is truncated toward zero and gives -2.
    if (truncated >= static_cast<long double>(INT64_MAX)) {
        return INT64_MAX;
    }
    if (truncated <= static_cast<long double>(INT64_MIN)) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(truncated);
}

// Skips blanks and tabs, then one sign, then zeros, and lets the next character decide. " -007" is
// true through the 7 and "true" through the t, while "on" and "+ 1" are false.
bool modelTextTruth(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return false;
    }
    text.remove_prefix(start);
    if (text.front() == '+' || text.front() == '-') {
        text.remove_prefix(1);
    }
    const size_t digits = text.find_first_not_of('0');
    // Nothing is left after the zeros, as in "000" or a lone sign, so the text is false.
    if (digits == std::string_view::npos) {
        return false;
    }
    return std::string_view("YyTt123456789").find(text[digits]) != std::string_view::npos;
}

// Numbers are compared with zero as they are, not truncated first, so 0.5 is true. Null, arrays
// and objects are false.
bool modelTruth(const Value& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    return value.is_string() && modelTextTruth(value.get_ref<const std::string&>());
}

// Narrower than modelTruth: the text "yes" has a truth value and can switch on debugMode in the
// init options, but as a positional flag it must be refused.
bool isFlag(const Value& value) {
    return value.is_boolean() || value.is_number();
}

// Names match exactly, including case, so "A" gives none. Two names may share an id, as "l" and
// "l1" do.
std::optional<unsigned> modelButtonId(const std::string& name) {
    static const std::pair<const char*, unsigned> kButtons[] = {
        {"a", 8},    {"b", 0},    {"x", 9},     {"y", 1},     {"l", 10},     {"l1", 10},
        {"r", 11},   {"l2", 12},  {"r2", 13},   {"l3", 14},   {"r3", 15},    {"up", 4},
        {"down", 5}, {"left", 6}, {"right", 7}, {"start", 3}, {"select", 2},
    };
    for (const auto& [button, id] : kButtons) {
        if (name == button) {
            return id;
        }
    }
    return std::nullopt;
}

std::string textOption(const Value& options, const char* key) {
    // The key is tested before it is read, because operator[] on a constant object requires the
    // key to exist. Options of the wrong type, and values that are not text, give an empty string
    // instead of an error.
    if (!options.is_object() || !options.contains(key) || !options[key].is_string()) {
        return {};
    }
    return options[key].get<std::string>();
}

vivo::VivoZizEzererevInitOptions modelInitOptions(const Value& options) {
    vivo::VivoZizEzererevInitOptions model;
    model.gamePath = textOption(options, "gamePath");
    model.savePath = textOption(options, "savePath");
    model.corePath = textOption(options, "corePath");
    // Any value type is accepted here and judged by modelTruth, so 1, true and "yes" all switch it
    // on; a missing key leaves it off.
    model.debugMode =
        options.is_object() && options.contains("debugMode") && modelTruth(options["debugMode"]);
    return model;
}

// --- one call through the module ---

struct Call {
    // How one call ended. The result means something only when `settled` is set.
    bool threw = false; // an ArgumentError, the bridge's rejection
    bool settled = false;
    vivo::PromiseResult result;
};

// The module under test and the runtime behind it. The module's provider returns this same
// runtime, so a check can call through the script side and read the effect directly. The runtime
// must be declared first, because the module's initialiser captures it.
struct Host {
    std::shared_ptr<vivo::VivoZizEzererevRuntime> runtime =
        std::make_shared<vivo::VivoZizEzererevRuntime>();
    std::shared_ptr<vivo::VivoZizEzererevModule> module =
        std::make_shared<vivo::VivoZizEzererevModule>([runtime = runtime] { return runtime; });

    // Sends one call and records how it ended. The promise writes into a local by reference, so it
    // has to settle before invoke returns. The closing check demands exactly one outcome: a call
    // that both throws and settles, or does neither, aborts.
    Call call(const std::string& method, const Value& arguments) {
        Call made;
        vivo::Promise promise([&made](vivo::PromiseResult result) {
            made.settled = true;
            made.result = std::move(result);
        });
        try {
            module->invoke(method, arguments, promise);
        } catch (const vivo::ArgumentError&) {
            made.threw = true;
        }
        // Anything else escaping would end the script thread: not caught here.
        CHECK(made.threw != made.settled);
        return made;
    }
};

const Value& argument(const Value& arguments, size_t index) {
    // A missing argument reads as null, the same as an explicit one. The null is static because a
    // reference to it is returned.
    static const Value null;
    return arguments.is_array() && index < arguments.size() ? arguments[index] : null;
}

void checkArgumentsAccess(const Value& arguments) {
    // Anything but an array has to be refused when the accessor is constructed, before any index
    // is read.
    if (!arguments.is_array()) {
        bool threw = false;
        try {
            vivo::Arguments{arguments};
        } catch (const vivo::ArgumentError&) {
            threw = true;
        }
        CHECK(threw);
        return;
    }
    const vivo::Arguments access(arguments);
    // The loop runs one index past the end on purpose. The value there is null, which is neither
    // text, flag nor number, so all three readers must refuse it.
    for (size_t index = 0; index <= arguments.size(); ++index) {
        const Value& value = argument(arguments, index);
        const auto refused = [](auto&& read) {
            // Only an ArgumentError counts as a refusal; any other exception escapes and ends the
            // run.
            try {
                read();
            } catch (const vivo::ArgumentError&) {
                return true;
            }
            return false;
        };
        CHECK(refused([&] { (void)access.string(index); }) == !value.is_string());
        CHECK(refused([&] { (void)access.boolean(index); }) == !isFlag(value));
        CHECK(refused([&] { (void)access.int64(index); }) == !value.is_number());
        if (value.is_string()) {
            CHECK(access.string(index) == value.get<std::string>());
        }
        if (value.is_number()) {
            // The accessor and the free conversion function are both held to the model, so the two
            // cannot drift apart unnoticed.
            CHECK(access.int64(index) == modelInteger(value));
            CHECK(vivo::toInt64(value) == modelInteger(value));
        }
        if (isFlag(value)) {
            CHECK(access.boolean(index) == modelTruth(value));
        }
    }
}

void checkInit(Host& host, const Value& arguments) {
    const auto before = host.runtime->gamePath();
    const Call made = host.call("init", arguments);
    // Init refuses only a missing array. An empty array, or a first argument of the wrong type, is
    // taken as options with nothing set.
    CHECK(made.threw == !arguments.is_array());
    if (made.threw) {
        // A refused call must leave the path from an earlier init in place.
        CHECK(host.runtime->gamePath() == before);
        return;
    }
    CHECK(made.result.fulfilled && made.result.value == Value(true));
    const auto model = modelInitOptions(argument(arguments, 0));
    // The options are checked twice, once straight from the reader and once through the runtime,
    // which tells a decoding error from one in handing them over.
    CHECK(vivo::readInitOptions(argument(arguments, 0)) == model);
    CHECK(host.runtime->gamePath() == model.gamePath);
    CHECK(host.runtime->savePath() == model.savePath);
    CHECK(host.runtime->corePath() == model.corePath);
    CHECK(host.runtime->debugMode() == model.debugMode);
    CHECK(host.runtime->lastError().empty());
    const auto status = host.runtime->statusString();
    // The status is one line: line breaks in the path show as blanks.
    CHECK(status.find(" savePath=" + vivo::lineBreaksAsBlanks(model.savePath) + " clog=") !=
          std::string::npos);
    CHECK(status.find_first_of("\r\n") == std::string::npos);
    // The last error was found empty above, so nothing may follow this final field.
    CHECK(status.ends_with(" err="));
}

void checkButton(Host& host, const Value& arguments) {
    std::array<bool, 16> before{};
    // All sixteen buttons are recorded, not just the named one, so that a press landing on a wrong
    // button shows up too.
    for (unsigned id = 0; id < 16; ++id) {
        before[id] = host.runtime->joypadState(id);
    }
    const Call made = host.call("setButtonState", arguments);
    const Value& name = argument(arguments, 0);
    const Value& pressed = argument(arguments, 1);
    CHECK(made.threw == !(arguments.is_array() && name.is_string() && isFlag(pressed)));
    // Stays empty when the call is refused or the name is unknown. An empty optional equals no id,
    // so all sixteen buttons are then expected to keep their earlier state.
    std::optional<unsigned> changed;
    if (!made.threw) {
        changed = modelButtonId(name.get<std::string>());
    }
    for (unsigned id = 0; id < 16; ++id) {
        const bool expected = changed == id ? modelTruth(pressed) : before[id];
        CHECK(host.runtime->joypadState(id) == expected);
    }
}

void checkKey(Host& host, const Value& arguments) {
    const Value& key = argument(arguments, 0);
    const Value& pressed = argument(arguments, 1);
    // The state can be read beforehand only when the key is a number. It is needed for calls such
    // as [65, "yes"], where the key is valid but the flag is refused and the key must not change.
    const std::optional<bool> before =
        key.is_number() ? std::optional(host.runtime->keyboardState(modelInteger(key)))
                        : std::nullopt;
    const Call made = host.call("setKeyboardKey", arguments);
    CHECK(made.threw == !(arguments.is_array() && key.is_number() && isFlag(pressed)));
    if (!made.threw) {
        // The key goes through the integer rule first, so 65.9 and 65 name the same key.
        CHECK(host.runtime->keyboardState(modelInteger(key)) == modelTruth(pressed));
    } else if (before) {
        CHECK(host.runtime->keyboardState(modelInteger(key)) == *before);
    }
}

void checkNumberSetting(Host& host, const char* method, const Value& arguments) {
    const bool multiplier = std::string_view(method) == "setFastMultiplier";
    // One reader serves both settings, so the refusal and the storing are checked in the same way
    // for each.
    const auto read = [&] {
        return multiplier ? host.runtime->fastMultiplier() : host.runtime->colorMode();
    };
    const auto before = read();
    const Call made = host.call(method, arguments);
    const Value& number = argument(arguments, 0);
    CHECK(made.threw == !(arguments.is_array() && number.is_number()));
    if (made.threw) {
        CHECK(read() == before);
        return;
    }
    const int64_t model = modelInteger(number);
    // The multiplier is clamped and the colour mode is stored as it comes: 99 gives a multiplier
    // of 20 but a mode of 99, and -3 gives a multiplier of 1.
    CHECK(read() == (multiplier ? std::clamp<int64_t>(model, 1, 20) : model));
}

void checkListeners(Host& host, const Value& arguments, bool adding) {
    const int before = host.module->listenerCount();
    const Call made = host.call(adding ? "addListener" : "removeListeners", arguments);
    const Value& value = argument(arguments, 0);
    // The two methods take different types: an event name to add, a count to remove.
    const bool fits = adding ? value.is_string() : value.is_number();
    CHECK(made.threw == !(arguments.is_array() && fits));
    if (made.threw) {
        CHECK(host.module->listenerCount() == before);
    } else if (adding) {
        CHECK(host.module->listenerCount() == before + 1);
    } else {
        const double count = value.get<double>();
        // The count is cut to whole listeners and limited to the int range before the cast. 2.9
        // removes 2, while 0.9 and -5 remove none. Removing more than there are leaves zero: 3
        // listeners less 5 gives 0.
        const int removed = std::isnan(count) || count < 1.0 ? 0
                            : count >= double(INT_MAX)       ? INT_MAX
                                                             : int(count);
        CHECK(host.module->listenerCount() == std::max(before - removed, 0));
    }
}

void checkStatus(Host& host, const Value& arguments) {
    const Call made = host.call("getStatus", arguments);
    CHECK(made.threw == !arguments.is_array());
    if (!made.threw) {
        CHECK(made.result.fulfilled && made.result.value.is_string());
        // Holds for any input because this harness makes only refused calls to start, so the
        // shared runtime is not running here.
        CHECK(made.result.value.get<std::string>().starts_with("running=0 loaded=0 "));
    }
}

// These take no arguments, but the array itself is still required; only
// refused calls are made here, so nothing starts a run.
void checkLifecycleRefusal(Host& host, const char* method, const Value& arguments) {
    // An array would be accepted and the method would really run, so such inputs are passed over.
    if (arguments.is_array()) {
        return;
    }
    CHECK(host.call(method, arguments).threw);
}

void checkUnknown(Host& host, const Value& arguments) {
    const Call made = host.call("startGame", arguments);
    // The method name is judged before the arguments: even without an array the call must settle
    // with a rejection, not throw. That it settled at all was already checked in Host::call.
    CHECK(!made.threw && !made.result.fulfilled && made.result.code == "E_UNKNOWN_METHOD");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The selector needs one byte, and size - 1 below would wrap at zero.
    if (size == 0) {
        return 0;
    }
    // One host serves all inputs, so buttons, listeners and settings carry over. This is why the
    // checks compare with the state before the call and not with fixed starting values.
    static Host* host = new Host();
    vivo::ScopedLogCapture quiet; // the listener hooks log

    // The first byte picks the method and whether the value is wrapped as the
    // single argument; the rest is JSON, or else taken as a text value.
    const uint8_t selector = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    // The final false makes a parse error return a discarded value instead of throwing, which the
    // next step turns into plain text.
    Value value = Value::parse(text, text + size - 1, nullptr, false);
    if (value.is_discarded()) {
        value = std::string(text, size - 1);
    }
    // The top bit wraps the value: 0x83 followed by 7 calls setFastMultiplier with [7], while 0x03
    // followed by 7 passes a bare number that must be refused. Methods with two arguments need a
    // JSON array and the bit clear, as in 0x01 followed by ["a", true].
    const Value arguments = selector & 0x80 ? Value::array({value}) : value;

    // Runs for each input whatever method is picked, so the accessor sees all the JSON that is
    // generated.
    checkArgumentsAccess(arguments);
    // Only the low four bits choose; bits 4 to 6 have no effect. Values 13 to 15 fall through to
    // the unknown method.
    switch (selector & 0x0F) {
    case 0:
        checkInit(*host, arguments);
        break;
    case 1:
        checkButton(*host, arguments);
        break;
    case 2:
        checkKey(*host, arguments);
        break;
    case 3:
        checkNumberSetting(*host, "setFastMultiplier", arguments);
        break;
    case 4:
        checkNumberSetting(*host, "setColorMode", arguments);
        break;
    case 5:
        checkListeners(*host, arguments, true);
        break;
    case 6:
        checkListeners(*host, arguments, false);
        break;
    case 7:
        checkStatus(*host, arguments);
        break;
    case 8:
        checkLifecycleRefusal(*host, "start", arguments);
        break;
    case 9:
        checkLifecycleRefusal(*host, "stop", arguments);
        break;
    case 10:
        checkLifecycleRefusal(*host, "pauseForBackground", arguments);
        break;
    case 11:
        checkLifecycleRefusal(*host, "resumeAfterForeground", arguments);
        break;
    case 12:
        checkLifecycleRefusal(*host, "refreshSaveCache", arguments);
        break;
    default:
        checkUnknown(*host, arguments);
        break;
    }
    return 0;
}
