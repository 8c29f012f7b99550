#include "ScriptLayer.h"

#include "RefreshSchedule.h"

#include "host/VivoZizEzererevModule.h"
#include "host/VivoZizEzererevRenderView.h"
#include "host/VivoZizEzererevViewManager.h"
#include "platform/image/PngWriter.h"

#include <chrono>
#include <optional>
#include <ostream>

namespace {

// A start binds the core and loads the game on the main thread; nothing the
// host does should take this long.
constexpr std::chrono::minutes kAnswerTimeout{5};

vivo::Value noArguments() {
    return vivo::Value::array();
}

void reportRejection(const vivo::PromiseResult& result, std::ostream& err) {
    err << result.code << ": " << result.message << '\n';
}

// The status text as the last line of the output; false when it did not come.
bool reportStatus(ScriptModuleCalls& host, std::ostream& out, std::ostream& err) {
    const auto status = host.call("getStatus", noArguments());
    if (!status.fulfilled || !status.value.is_string()) {
        reportRejection(status, err);
        return false;
    }
    out << status.value.get<std::string>() << '\n' << std::flush;
    return true;
}

// A run of N refreshes at 60 Hz takes N / 60 s; leave room for a slow machine.
std::chrono::milliseconds refreshTimeout(uint64_t refreshes) {
    return std::chrono::milliseconds(60'000 + refreshes * 100);
}

// Holds buttons and keys over their refreshes, as the script layer's
// on-screen controls would.
void scheduleInput(RefreshSchedule& schedule, ScriptModuleCalls& host,
                   const RunnerOptions& options) {
    for (const auto& press : options.presses) {
        schedule.before(press.first, [&host, name = press.name] {
            host.call("setButtonState", vivo::Value::array({name, true}));
        });
        schedule.after(press.last, [&host, name = press.name] {
            host.call("setButtonState", vivo::Value::array({name, false}));
        });
    }
    for (const auto& key : options.keys) {
        schedule.before(key.first, [&host, code = key.code] {
            host.call("setKeyboardKey", vivo::Value::array({code, true}));
        });
        schedule.after(key.last, [&host, code = key.code] {
            host.call("setKeyboardKey", vivo::Value::array({code, false}));
        });
    }
}

// The view's picture at the core's resolution, as an 8-bit RGBA PNG.
bool saveScreenshot(const vivo::VivoZizEzererevRenderView* view, const std::string& path,
                    std::ostream& err) {
    const auto picture = view ? view->picture() : nullptr;
    if (!picture) {
        err << "vivo-run: the game view shows no picture yet; nothing saved to " << path << '\n';
        return false;
    }
    const auto failure =
        vivo::writeRgbaPng(path, static_cast<uint32_t>(picture->width),
                           static_cast<uint32_t>(picture->height), picture->pixels);
    if (!failure.empty()) {
        err << "vivo-run: " << failure << '\n';
        return false;
    }
    return true;
}

} // namespace

ScriptModuleCalls::ScriptModuleCalls(vivo::ScriptBridge& bridge, vivo::ScriptThread& thread,
                                     std::string module)
    : bridge_(bridge), thread_(thread), module_(std::move(module)) {}

vivo::PromiseResult ScriptModuleCalls::call(const std::string& method, vivo::Value arguments) {
    std::optional<vivo::PromiseResult> answer;
    bridge_.callMethod(module_, method, std::move(arguments),
                       [&answer](vivo::PromiseResult result) { answer = std::move(result); });
    if (!thread_.runUntil([&] { return answer.has_value(); }, kAnswerTimeout)) {
        vivo::PromiseResult timedOut;
        timedOut.code = "E_RUNNER_TIMEOUT";
        timedOut.message = module_ + "." + method + " did not answer";
        return timedOut;
    }
    return std::move(*answer);
}

int playScriptLayer(ScriptModuleCalls& host, const RunnerOptions& options, std::ostream& out,
                    std::ostream& err) {
    const vivo::Value initOptions = {{"gamePath", options.gamePath},
                                     {"savePath", options.savePath},
                                     {"corePath", options.corePath},
                                     {"debugMode", options.debugMode}};
    if (const auto init = host.call("init", vivo::Value::array({initOptions})); !init.fulfilled) {
        reportRejection(init, err);
        return 1;
    }
    const auto view = std::dynamic_pointer_cast<vivo::VivoZizEzererevRenderView>(
        host.bridge().createView(vivo::VivoZizEzererevViewManager::kViewName));

    // Save events are printed as they arrive, until the status is reported.
    bool reporting = true;
    host.bridge().setEventListener([&](const vivo::ScriptEvent& event) {
        if (reporting && event.eventName == vivo::VivoZizEzererevModule::kSaveEventName) {
            out << event.body.dump() << '\n' << std::flush;
        }
    });
    host.call("addListener", vivo::Value::array({vivo::VivoZizEzererevModule::kSaveEventName}));
    if (options.fastMultiplier) {
        host.call("setFastMultiplier", vivo::Value::array({*options.fastMultiplier}));
    }

    RefreshSchedule schedule(host.thread(), options.frames, options.unthrottled);
    scheduleInput(schedule, host, options);
    if (const auto start = host.call("start", noArguments()); !start.fulfilled) {
        reportRejection(start, err);
        reporting = false;
        reportStatus(host, out, err);
        return 1;
    }
    bool ok = true;
    if (options.frames > 0 && !host.thread().runUntil([&] { return schedule.finished(); },
                                                      refreshTimeout(options.frames))) {
        err << "vivo-run: the display did not refresh " << options.frames << " times\n";
        ok = false;
    }
    reporting = false;
    ok = reportStatus(host, out, err) && ok;
    if (!options.screenshotPath.empty()) {
        ok = saveScreenshot(view.get(), options.screenshotPath, err) && ok;
    }
    if (const auto stop = host.call("stop", noArguments()); !stop.fulfilled) {
        reportRejection(stop, err);
        return 1;
    }
    host.bridge().setEventListener(nullptr);
    return ok ? 0 : 1;
}
