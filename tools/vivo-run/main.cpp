// vivo-run: plays a game headless through the host module, the way the app's
// script layer drives it, and prints the host's status text.
#include "RunnerOptions.h"
#include "ScriptLayer.h"

#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"
#include "host/VivoZizEzererevModule.h"
#include "platform/loop/MainQueue.h"

#include <iostream>
#include <string>
#include <variant>
#include <vector>

int main(int argc, char** argv) {
    const auto parsed = parseRunnerArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* usageError = std::get_if<UsageError>(&parsed)) {
        std::cerr << "vivo-run: " << usageError->message << '\n' << runnerUsage();
        return 2;
    }
    const auto& options = std::get<RunnerOptions>(parsed);

    auto& mainQueue = vivo::MainQueue::main();
    mainQueue.bindToCurrentThread();
    int exitCode = 1;
    {
        vivo::ScriptThread scriptThread;
        vivo::ScriptBridge bridge(scriptThread);
        scriptThread.post([&] {
            ScriptModuleCalls host(bridge, scriptThread, vivo::VivoZizEzererevModule::kModuleName);
            exitCode = playScriptLayer(host, options, std::cout, std::cerr);
            mainQueue.stop();
        });
        mainQueue.run();
    }
    return exitCode;
}
