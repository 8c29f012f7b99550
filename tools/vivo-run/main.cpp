// vivo-run: plays a game headless through the host module, the way the app's
// script layer drives it, and prints the host's status text.
#include "CoreWatchdog.h"
#include "RunnerOptions.h"
#include "ScriptLayer.h"

#include "app/ShippedRtp.h"
#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"
#include "host/VivoZizEzererevModule.h"
#include "platform/bundle/AppBundle.h"
#include "platform/loop/MainQueue.h"
#include "platform/process/StopSignals.h"
#include "platform/sdl/SdlProcess.h"

#include <chrono>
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
    // A game plays here as in the app: with the RTP of the app folder.
    vivo::offerShippedRtp(*vivo::AppBundle::current());

    // Before any other thread exists, so that none of them takes the signals.
    vivo::StopSignals::blockInThisAndLaterThreads();
    vivo::leaveSignalsToTheProcess();

    auto& mainQueue = vivo::MainQueue::main();
    mainQueue.bindToCurrentThread();
    const CoreWatchdog watchdog(std::chrono::seconds(options.watchdogSeconds), std::cerr);
    int exitCode = 1;
    {
        vivo::ScriptThread scriptThread;
        vivo::ScriptBridge bridge(scriptThread);
        // Wakes the script layer, which ends the run.
        const vivo::StopSignals stopSignals([&scriptThread](int) { scriptThread.post([] {}); });
        scriptThread.post([&] {
            ScriptModuleCalls host(bridge, scriptThread, vivo::VivoZizEzererevModule::kModuleName);
            exitCode = playScriptLayer(host, options, stopSignals.received(), std::cout, std::cerr);
            mainQueue.stop();
        });
        mainQueue.run();
    }
    return exitCode;
}
