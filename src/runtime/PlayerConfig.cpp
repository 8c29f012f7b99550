#include "runtime/PlayerConfig.h"

#include "platform/fs/Paths.h"
#include "platform/fs/TextFile.h"
#include "platform/log/SystemLog.h"
#include "runtime/TextLines.h"
#include "runtime/VivoZizEzererevRuntime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <iterator>
#include <optional>
#include <string_view>

namespace vivo {

namespace {

constexpr std::string_view kInputHeader = "[Input]";
constexpr const char* kConfigFolder = "easyrpg-player";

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
bool isKeyLine(std::string_view trimmedLine, std::string_view key) {
    return trimmedLine.starts_with(key) && trimmedLine.substr(key.size()).starts_with('=');
}

constexpr size_t kBindingCount = std::size(kEnsuredBindings);
using BindingSet = std::bitset<kBindingCount>;

// The ensured binding whose key line this is, if any. No key holds "=", so
// the text before the first "=" must be the key itself.
BindingSet bindingKeyedBy(std::string_view trimmedLine) {
    BindingSet found;
    const size_t equals = trimmedLine.find('=');
    if (equals == std::string_view::npos) {
        return found;
    }
    const std::string_view key = trimmedLine.substr(0, equals);
    for (size_t index = 0; index < kBindingCount; ++index) {
        if (key == kEnsuredBindings[index].key) {
            found.set(index);
            break;
        }
    }
    return found;
}

// What one pass over the lines finds out about the "[Input]" sections.
struct InputSections {
    BindingSet present;        // bindings with a key line in some "[Input]" section
    bool seen = false;         // whether the text has an "[Input]" header
    std::optional<size_t> end; // offset of the header line ending the first one; none: the end
    bool lastLineBlank = true; // whether the text's last line trims to nothing
    bool onlyLineFeeds = true; // whether every line break is LF: the lines need no joining
};

InputSections surveyInputSections(std::string_view text) {
    InputSections sections;
    bool inside = false;
    LineReader lines(text);
    while (const std::optional<std::string_view> line = lines.next()) {
        const size_t start = static_cast<size_t>(line->data() - text.data());
        const size_t breakAt = start + line->size();
        sections.onlyLineFeeds =
            sections.onlyLineFeeds && (breakAt == text.size() || text[breakAt] == '\n');
        const std::string_view content = trimmed(*line);
        sections.lastLineBlank = content.empty();
        if (content.empty()) {
            continue;
        }
        if (isSectionHeader(content)) {
            if (inside && !sections.end) {
                sections.end = start;
            }
            inside = content == kInputHeader;
            sections.seen = sections.seen || inside;
        } else if (inside) {
            sections.present |= bindingKeyedBy(content);
        }
    }
    return sections;
}

// The text's lines joined with LF, with `insert` and a LF before the line
// that starts at `before`.
std::string joinedWithLineFeeds(std::string_view text, std::optional<size_t> before,
                                std::string_view insert) {
    std::string result;
    result.reserve(text.size() + insert.size() + 64);
    LineReader lines(text);
    for (bool first = true; const std::optional<std::string_view> line = lines.next();
         first = false) {
        if (!first) {
            result += '\n';
        }
        if (before && line->data() == text.data() + *before) {
            result += insert;
            result += '\n';
        }
        result += *line;
    }
    return result;
}

// The text of the file, "" when there is none, or none when an existing file
// cannot be read or decoded: writing then would throw its settings away. Only
// a regular file is read and replaced: a link, FIFO, device or folder stays.
std::optional<std::string> readConfigText(const fs::FileAt& file) {
    auto utf8 = fs::readUtf8(file, fs::Symlinks::refuse);
    if (utf8.text) {
        return utf8.text;
    }
    if (utf8.missing) {
        return std::string();
    }
    auto windows1252 = fs::readWindows1252(file, fs::Symlinks::refuse);
    if (windows1252.text) {
        return windows1252.text;
    }
    systemLog("[VivoZizEzererev][iOS] config.ini left unchanged: " + windows1252.error);
    return std::nullopt;
}

// A descriptor closed when dropped; -1 when none.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The folder "easyrpg-player" in the game folder, made when missing and
// opened without following a link: a game folder is not trusted, and its
// link there would have the file written wherever it leads. The file is then
// read and written through this descriptor only, so a link swapped in later
// leads nowhere either. -1 when there is no such folder.
int openConfigFolder(const std::string& gamePath, const std::string& folderPath) {
    // The game folder itself is the script's choice, links and all.
    fs::createDirectories(gamePath);
    const Descriptor game(::open(gamePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (game.get() < 0) {
        return -1;
    }
    ::mkdirat(game.get(), kConfigFolder, 0777);
    const int folder =
        ::openat(game.get(), kConfigFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (folder < 0 && ::fstatat(game.get(), kConfigFolder, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode)) {
        systemLog("[VivoZizEzererev][iOS] config.ini left unchanged: " + folderPath +
                  " is a symbolic link");
    }
    return folder;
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

std::string ensureInputBindings(std::string_view text) {
    const InputSections sections = surveyInputSections(text);
    if (sections.present.all()) {
        return std::string(text);
    }
    // The missing key lines in table order, where adding them one by one with
    // iniSetInputKey puts them; every line is joined with LF.
    std::string missing;
    for (size_t index = 0; index < kBindingCount; ++index) {
        if (!sections.present.test(index)) {
            if (!missing.empty()) {
                missing += '\n';
            }
            missing += kEnsuredBindings[index].key;
            missing += '=';
            missing += kEnsuredBindings[index].value;
        }
    }
    std::string result;
    if (sections.onlyLineFeeds) {
        // Joined already: copy it whole around the insertion.
        const size_t split = sections.end.value_or(text.size());
        result.reserve(text.size() + missing.size() + 64);
        result.append(text.substr(0, split));
        if (sections.end) {
            result += missing;
            result += '\n';
        }
        result.append(text.substr(split));
    } else {
        result = joinedWithLineFeeds(text, sections.end, missing);
    }
    if (!sections.seen) {
        if (!sections.lastLineBlank) {
            result += '\n';
        }
        result += '\n';
        result += kInputHeader;
    }
    if (!sections.end) {
        result += '\n';
        result += missing;
    }
    return result;
}

void ensurePlayerConfig(const std::string& gamePath) {
    if (gamePath.empty()) {
        return;
    }
    const auto folderPath = fs::appendPathComponent(gamePath, kConfigFolder);
    const auto path = fs::appendPathComponent(folderPath, "config.ini");
    // A folder that cannot be made or opened leaves the file unwritten; the
    // start goes on.
    const Descriptor folder(openConfigFolder(gamePath, folderPath));
    if (folder.get() >= 0) {
        const fs::FileAt file{folder.get(), "config.ini", path};
        if (const std::optional<std::string> text = readConfigText(file)) {
            fs::writeAtomically(file, ensureInputBindings(*text));
        }
    }
    systemLog("[VivoZizEzererev][iOS] config.ini ensured at " + path);
}

void VivoZizEzererevRuntime::ensureEasyRpgConfigMapping() {
    ensurePlayerConfig(gamePath());
}

} // namespace vivo
