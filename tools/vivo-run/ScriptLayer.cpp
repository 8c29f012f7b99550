#include "ScriptLayer.h"

#include "RefreshSchedule.h"

#include "host/VivoZizEzererevModule.h"
#include "host/VivoZizEzererevRenderView.h"
#include "host/VivoZizEzererevViewManager.h"
#include "platform/image/PngWriter.h"
#include "platform/loop/MainQueue.h"
#include "runtime/VivoZizEzererevRuntime.h"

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
bool reportStatus(const vivo::PromiseResult& status, std::ostream& out, std::ostream& err) {
    if (!status.fulfilled || !status.value.is_string()) {
        reportRejection(status, err);
        return false;
    }
    out << status.value.get<std::string>() << '\n' << std::flush;
    return true;
}

// A run of N refreshes at 60 Hz takes N / 60 s; leave room for a slow machine.
// Saturates rather than wrap: no run lasts a century.
std::chrono::milliseconds refreshTimeout(uint64_t refreshes) {
    constexpr uint64_t kStartAllowance = 60'000;
    constexpr uint64_t kPerRefresh = 100;
    constexpr uint64_t kLongest = uint64_t(100) * 366 * 24 * 3600 * 1000;
    const uint64_t budget = refreshes >= (kLongest - kStartAllowance) / kPerRefresh
                                ? kLongest
                                : kStartAllowance + refreshes * kPerRefresh;
    return std::chrono::milliseconds(static_cast<int64_t>(budget));
}

// Whether the core ended the run (it asked to shut down). The app's script
// layer reads that from the status text; the runner asks the runtime on the
// main thread, right after each refresh, so it stops at once.
bool coreEndedTheRun() {
    return vivo::VivoZizEzererevRuntime::shared()->coreExitRequested();
}

// Save events travel from the main thread, where a scan finds them, through
// the main queue to the script thread. Both queues are first in, first out:
// once a task queued behind them has run on each, every event sent so far has
// reached the listener.
void awaitEventsUnderWay(vivo::ScriptThread& script) {
    vivo::MainQueue::main().sync([] {});
    bool reached = false;
    script.post([&reached] { reached = true; });
    script.runUntil([&reached] { return reached; }, kAnswerTimeout);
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

int playScriptLayer(ScriptModuleCalls& host, const RunnerOptions& options,
                    const std::atomic<int>& stopSignal, std::ostream& out, std::ostream& err) {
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

    RefreshSchedule schedule(host.thread(), options.frames, options.unthrottled, coreEndedTheRun);
    scheduleInput(schedule, host, options);
    if (const auto start = host.call("start", noArguments()); !start.fulfilled) {
        reportRejection(start, err);
        reporting = false;
        reportStatus(host.call("getStatus", noArguments()), out, err);
        // As a script layer would: a failed start may leave the library open.
        host.call("stop", noArguments());
        return 1;
    }
    bool ok = true;
    if (options.frames > 0 &&
        !host.thread().runUntil([&] { return schedule.finished() || stopSignal != 0; },
                                refreshTimeout(options.frames))) {
        err << "vivo-run: the display did not refresh " << options.frames << " times\n";
        ok = false;
    }
    // The status tells how the run went; it is printed after the stop has
    // delivered the events of the run's last scan.
    const auto status = host.call("getStatus", noArguments());
    if (!options.screenshotPath.empty()) {
        ok = saveScreenshot(view.get(), options.screenshotPath, err) && ok;
    }
    const auto stop = host.call("stop", noArguments());
    awaitEventsUnderWay(host.thread());
    reporting = false;
    host.bridge().setEventListener(nullptr);
    ok = reportStatus(status, out, err) && ok;
    if (!stop.fulfilled) {
        reportRejection(stop, err);
        return 1;
    }
    if (const int signal = stopSignal.load(); signal != 0) {
        return 128 + signal;
    }
    return ok ? 0 : 1;
}
