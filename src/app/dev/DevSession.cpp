/*
 * Ties a watching bundler to the running script. develop() takes the factory and start() launches
 * vivo-bundle, whose output lines come back as JSON messages: "built" leads to reload(), "failed"
 * to a report of the first error. Script failures join the same path at show(), which prints to
 * the terminal and hands the panel to the main queue. built_ and factory_ both gate reload(), so
 * nothing is rerun before a build has landed and develop() has been called.
 */
#include "app/dev/DevSession.h"

#include "app/framework/ScriptRuntimeFactory.h"
#include "app/window/DesktopWindow.h"
#include "platform/bundle/AppBundle.h"
#include "platform/log/SystemLog.h"
#include "platform/loop/MainQueue.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace vivo {

namespace {

// Libretro's codes of the panel's keys.
constexpr unsigned kEscapeKey = 27;
constexpr unsigned kReloadKey = 286; // F5

// Turns a report into panel rows in a fixed order: title, place, code frame, stack, key hints.
// Rows with empty text are spacers; the one before the stack is left out when there is no stack.
std::vector<ErrorPanelLine> panelLines(const ScriptErrorReport& report) {
    using Tone = ErrorPanelLine::Tone;
    std::vector<ErrorPanelLine> lines;
    std::string title = report.title;
    // A panel row holds one line, so a title of several is cut at its newlines: "a\nb" pushes "a"
    // here and leaves "b" for the push after the loop.
    for (size_t end; (end = title.find('\n')) != std::string::npos; title.erase(0, end + 1)) {
        lines.push_back({title.substr(0, end), Tone::title});
    }
    lines.push_back({title, Tone::title});
    if (report.place) {
        lines.push_back({report.place->file + ":" + std::to_string(report.place->line) + ":" +
                             std::to_string(report.place->column),
                         Tone::place});
    }
    lines.push_back({"", Tone::code});
    for (const auto& line : report.codeFrame) {
        // codeFrameAt starts the failing line with "> " and all others, the caret's row too, with
        // two spaces, so the prefix alone picks the tone.
        lines.push_back({line, line.rfind("> ", 0) == 0 ? Tone::marked : Tone::code});
    }
    if (!report.stack.empty()) {
        lines.push_back({"", Tone::stack});
        for (const auto& frame : report.stack) {
            lines.push_back({frame, Tone::stack});
        }
    }
    lines.push_back({"", Tone::hint});
    lines.push_back(
        {"Escape: close    F5: run the script again    saving a file reloads it", Tone::hint});
    return lines;
}

// `error` must be a JSON object. Without a text "file" and a whole-number "line" there is no
// place, and the report then goes without a code frame; a missing column counts as 1.
std::optional<SourcePlace> placeOfBuildError(const nlohmann::json& error) {
    if (!error.value("file", nlohmann::json()).is_string() ||
        !error.value("line", nlohmann::json()).is_number_integer()) {
        return std::nullopt;
    }
    return SourcePlace{error["file"].get<std::string>(), error["line"].get<int>(),
                       error.value("column", 1)};
}

} // namespace

std::unique_ptr<DevSession> DevSession::create(const std::string& sourceFolder,
                                               std::string* error) {
    auto folder = DevAppFolder::create(sourceFolder, error);
    if (!folder) {
        return nullptr;
    }
    return std::unique_ptr<DevSession>(new DevSession(std::move(folder)));
}

// The bundler's callback captures `this`, so it is ended while the other members still stand.
DevSession::~DevSession() {
    bundler_.reset();
}

// Keeps only a pointer, so the factory must outlive each later reload().
void DevSession::develop(ScriptRuntimeFactory& factory) {
    factory_ = &factory;
    factory.developScript([this](const std::string& report) { showScriptFailure(report); });
}

bool DevSession::start(std::string* error) {
    if (auto window = DesktopWindow::current()) {
        window->setKeyFilter([this](const KeyEvent& key) { return filterKey(key); });
    }
    const std::string program = FolderAppBundle::executableFolder() + "/vivo-bundle";
    std::string problem;
    bundler_ = std::make_unique<LineProcess>(
        program, std::vector<std::string>{"--watch", folder_->sourceFolder(), folder_->path()},
        [this](const std::string& line) {
            // The callback comes on the bundler's own thread, while built_, factory_ and the
            // window belong to the main thread; the line is copied into the task because the
            // reference may not last until it runs.
            MainQueue::main().async([this, line] { handleBuild(line); });
        },
        &problem);
    if (!bundler_->started()) {
        *error = "cannot start " + program + ": " + problem;
        return false;
    }
    return true;
}

void DevSession::handleBuild(const std::string& line) {
    // With exceptions off, text that is not JSON parses to a discarded value, which is no object,
    // so stray output from the bundler is ignored.
    const auto message = nlohmann::json::parse(line, nullptr, false);
    if (!message.is_object()) {
        return;
    }
    const auto event = message.value("event", "");
    if (event == "built") {
        built_ = true;
        systemLog("[Dev] bundled in " + std::to_string(message.value("ms", 0)) + " ms");
        reload();
    } else if (event == "failed") {
        const auto& errors = message["errors"];
        if (!errors.is_array() || errors.empty() || !errors[0].is_object()) {
            return;
        }
        // Only the first error is shown; later ones are left for the next build to report.
        const auto& first = errors[0];
        show(ScriptErrorReport::fromBuildError(first.value("text", "the bundle failed"),
                                               placeOfBuildError(first), folder_->sourceFolder()));
    }
}

void DevSession::reload() {
    // F5 can come before the first build has landed, when the app folder has no script to run yet.
    if (!built_ || factory_ == nullptr) {
        return;
    }
    // What the old script did wrong goes with it.
    if (auto window = DesktopWindow::current()) {
        window->closeError();
    }
    factory_->reloadScript();
}

void DevSession::showScriptFailure(const std::string& report) {
    show(ScriptErrorReport::fromScriptFailure(report, folder_->sourceFolder()));
}

void DevSession::show(const ScriptErrorReport& report) {
    std::cerr << report.text() << std::flush;
    // The rows are made here, on the calling thread, so the task owns them and does not need
    // `report` to live on; `mutable` lets it move them out.
    MainQueue::main().async([lines = panelLines(report)]() mutable {
        if (auto window = DesktopWindow::current()) {
            window->showError(std::move(lines));
        }
    });
}

// Each F5 event returns true, held-key repeats and the release included, but only the first press
// reloads. Escape is taken only while an error shows; otherwise it returns false like any other
// key.
bool DevSession::filterKey(const KeyEvent& key) {
    if (key.keyCode == kReloadKey) {
        if (key.pressed && !key.repeat) {
            reload();
        }
        return true;
    }
    auto window = DesktopWindow::current();
    if (key.keyCode == kEscapeKey && window && window->showsError()) {
        if (key.pressed) {
            window->closeError();
        }
        return true;
    }
    return false;
}

} // namespace vivo
