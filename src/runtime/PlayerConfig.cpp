#include "runtime/PlayerConfig.h"

#include "platform/fs/Paths.h"
#include "platform/fs/TextFile.h"
#include "platform/log/SystemLog.h"
#include "runtime/TextLines.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <optional>
#include <string_view>

namespace vivo {

namespace {

constexpr std::string_view kInputHeader = "[Input]";

struct Binding {
    const char* key;
    const char* value;
};

// Added in this order when missing.
constexpr Binding kEnsuredBindings[] = {
    {"CANCEL", "JOY_Y"},
    {"SHIFT", "JOY_B,JOY_X"},
    {"DEBUG_MENU", "JOY_LSTICK"},
    {"DEBUG_SAVE", "JOY_RSTICK"},
    {"FAST_FORWARD_A", "JOY_SHOULDER_LEFT"},
    {"FAST_FORWARD_B", "JOY_SHOULDER_RIGHT"},
    {"SpeedModifierA", "3"},
    {"SpeedModifierB", "10"},
    {"DEBUG_ABORT_EVENT", ""},
};

bool isSectionHeader(std::string_view trimmedLine) {
    return trimmedLine.starts_with('[') && trimmedLine.ends_with(']');
}

// No blank is allowed between the key and "=", and case matters.
bool isKeyLine(std::string_view trimmedLine, const std::string& key) {
    return trimmedLine.starts_with(key) && trimmedLine.substr(key.size()).starts_with('=');
}

// The text of the file, "" when there is none, or none when an existing file
// cannot be read or decoded: writing then would throw its settings away.
std::optional<std::string> readConfigText(const std::string& path) {
    auto utf8 = fs::readUtf8(path);
    if (utf8.text) {
        return utf8.text;
    }
    if (utf8.missing) {
        return std::string();
    }
    auto windows1252 = fs::readWindows1252(path);
    if (windows1252.text) {
        return windows1252.text;
    }
    systemLog("[VivoZizEzererev][iOS] config.ini left unchanged: " + windows1252.error);
    return std::nullopt;
}

} // namespace

bool iniHasInputKey(const std::string& text, const std::string& key) {
    bool inside = false;
    for (const auto& line : splitLines(text)) {
        const auto content = trimmed(line);
        if (content.empty()) {
            continue;
        }
        if (isSectionHeader(content)) {
            inside = content == kInputHeader;
        } else if (inside && isKeyLine(content, key)) {
            return true;
        }
    }
    return false;
}

std::string iniSetInputKey(const std::string& text, const std::string& key,
                           const std::string& value) {
    const std::string keyLine = key + "=" + value;
    std::vector<std::string> result;
    bool inside = false;
    bool written = false;
    bool sawInput = false;
    for (auto& line : splitLines(text)) {
        const auto content = trimmed(line);
        if (isSectionHeader(content)) {
            if (inside && !written) {
                result.push_back(keyLine);
                written = true;
            }
            inside = content == kInputHeader;
            sawInput = sawInput || inside;
            result.push_back(std::move(line));
        } else if (inside && isKeyLine(content, key)) {
            result.push_back(keyLine);
            written = true;
        } else {
            result.push_back(std::move(line));
        }
    }
    if (inside && !written) {
        result.push_back(keyLine);
    }
    if (!sawInput) {
        if (!trimmed(result.back()).empty()) {
            result.emplace_back();
        }
        result.emplace_back(kInputHeader);
        result.push_back(keyLine);
    }
    return joinLines(result);
}

void ensurePlayerConfig(const std::string& gamePath) {
    if (gamePath.empty()) {
        return;
    }
    const auto folder = fs::appendPathComponent(gamePath, "easyrpg-player");
    // A folder that cannot be made fails the write below; the start goes on.
    fs::createDirectories(folder);
    const auto path = fs::appendPathComponent(folder, "config.ini");
    if (auto text = readConfigText(path)) {
        for (const auto& binding : kEnsuredBindings) {
            if (!iniHasInputKey(*text, binding.key)) {
                *text = iniSetInputKey(*text, binding.key, binding.value);
            }
        }
        fs::writeAtomically(path, *text);
    }
    systemLog("[VivoZizEzererev][iOS] config.ini ensured at " + path);
}

void VivoZizEzererevRuntime::ensureEasyRpgConfigMapping() {
    ensurePlayerConfig(gamePath());
}

} // namespace vivo
