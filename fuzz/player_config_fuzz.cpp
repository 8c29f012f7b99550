// config.ini ensure: the one-pass text function against adding the bindings
// one by one (iniHasInputKey/iniSetInputKey), plus what must hold whatever
// the text: the user's lines stay in order, only the documented lines are
// added, a complete text stays as it is, a second ensure changes nothing; on
// disk the file is either the ensured text or, when unreadable, untouched.
#include "platform/fs/TextFile.h"
#include "platform/log/SystemLog.h"
#include "runtime/PlayerConfig.h"
#include "runtime/TextLines.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// Longer inputs skip the comparison with the one-by-one rule, which splits
// the text again for every key: the smoke run must stay short.
constexpr size_t kLongestCompared = 1024;

constexpr std::array<std::pair<const char*, const char*>, 9> kBindings = {{
    {"CANCEL", "JOY_Y"},
    {"SHIFT", "JOY_B,JOY_X"},
    {"DEBUG_MENU", "JOY_LSTICK"},
    {"DEBUG_SAVE", "JOY_RSTICK"},
    {"FAST_FORWARD_A", "JOY_SHOULDER_LEFT"},
    {"FAST_FORWARD_B", "JOY_SHOULDER_RIGHT"},
    {"SpeedModifierA", "3"},
    {"SpeedModifierB", "10"},
    {"DEBUG_ABORT_EVENT", ""},
}};

void check(bool holds, const char* what, std::string_view text) {
    if (!holds) {
        std::fprintf(stderr, "%s; input of %zu bytes\n", what, text.size());
        std::abort();
    }
}

// The rule itself: each missing binding added on its own.
std::string oneByOne(const std::string& text) {
    std::string result = text;
    for (const auto& [key, value] : kBindings) {
        if (!vivo::iniHasInputKey(result, key)) {
            result = vivo::iniSetInputKey(result, key, value);
        }
    }
    return result;
}

bool isAddableLine(const std::string& line) {
    if (line.empty() || line == "[Input]") {
        return true;
    }
    for (const auto& [key, value] : kBindings) {
        if (line == std::string(key) + "=" + value) {
            return true;
        }
    }
    return false;
}

void checkText(const std::string& text) {
    const std::string ensured = vivo::ensureInputBindings(text);
    check(vivo::ensureInputBindings(ensured) == ensured, "a second ensure changed the text", text);
    if (text.size() > kLongestCompared) {
        return;
    }
    check(ensured == oneByOne(text), "differs from adding the bindings one by one", text);

    bool complete = true;
    for (const auto& [key, value] : kBindings) {
        complete = complete && vivo::iniHasInputKey(text, key);
        check(vivo::iniHasInputKey(ensured, key), "a binding is still missing", text);
    }
    if (complete || ensured == text) {
        check(ensured == text, "a complete text was changed", text);
        return;
    }
    // Every original line comes back in order (CR LF as two breaks, joined
    // with LF); whatever comes in between is one of the documented lines.
    const std::vector<std::string> before = vivo::splitLines(text);
    const std::vector<std::string> after = vivo::splitLines(ensured);
    size_t kept = 0;
    size_t emptyAdded = 0;
    size_t headersAdded = 0;
    for (const std::string& line : after) {
        if (kept < before.size() && line == before[kept]) {
            ++kept;
            continue;
        }
        check(isAddableLine(line), "an undocumented line was added", text);
        emptyAdded += line.empty() ? 1 : 0;
        headersAdded += line == "[Input]" ? 1 : 0;
    }
    check(kept == before.size(), "a line of the user's text was lost", text);
    check(emptyAdded <= 1 && headersAdded <= 1, "more than one section was added", text);
    check(after.size() - before.size() <= kBindings.size() + 2, "too many lines added", text);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The on-disk ensure, in a game folder on a memory file system when there is one.
void checkFile(const std::string& bytes) {
    static const std::string game = [] {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "vivo-config-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::filesystem::create_directory(pattern + "/easyrpg-player");
        return pattern;
    }();
    const std::string path = game + "/easyrpg-player/config.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::optional<std::string> text = vivo::fs::readUtf8(path).text;
    if (!text) {
        text = vivo::fs::readWindows1252(path).text;
    }
    {
        vivo::ScopedLogCapture quiet;
        vivo::ensurePlayerConfig(game);
    }
    const std::string written = readAll(path);
    if (text) {
        check(written == vivo::ensureInputBindings(*text), "the file is not the ensured text",
              bytes);
    } else {
        check(written == bytes, "an unreadable file was changed", bytes);
    }
    check(std::distance(std::filesystem::directory_iterator(game + "/easyrpg-player"),
                        std::filesystem::directory_iterator()) == 1,
          "something was left beside the file", bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkText(bytes);
    if (size <= kLongestCompared) {
        checkFile(bytes);
    }
    return 0;
}
