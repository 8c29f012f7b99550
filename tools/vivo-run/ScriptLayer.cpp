#include "ScriptLayer.h"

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
    if (const auto start = host.call("start", noArguments()); !start.fulfilled) {
        reportRejection(start, err);
        reportStatus(host, out, err);
        return 1;
    }
    const bool reported = reportStatus(host, out, err);
    if (const auto stop = host.call("stop", noArguments()); !stop.fulfilled) {
        reportRejection(stop, err);
        return 1;
    }
    return reported ? 0 : 1;
}
