#pragma once

#include "RunnerOptions.h"

#include "bridge/Promise.h"
#include "bridge/ScriptBridge.h"
#include "bridge/ScriptThread.h"

#include <iosfwd>
#include <string>

// Calls one native module through the bridge as the script layer would, and
// waits for each answer on the script thread.
class ScriptModuleCalls {
  public:
    ScriptModuleCalls(vivo::ScriptBridge& bridge, vivo::ScriptThread& thread, std::string module);

    // On the script thread only.
    vivo::PromiseResult call(const std::string& method, vivo::Value arguments);

  private:
    vivo::ScriptBridge& bridge_;
    vivo::ScriptThread& thread_;
    std::string module_;
};

// The runner's script layer, on the script thread: init, start, report the
// status, stop. Answers the process's exit code.
int playScriptLayer(ScriptModuleCalls& host, const RunnerOptions& options, std::ostream& out,
                    std::ostream& err);
