#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <set>
#include <string>

namespace vivo {

// What a shipped app does with an uncaught error or unhandled rejection: one
// before the script has shown anything would leave a black window for good,
// so it ends the app; one after it is logged, once per distinct report (its
// message and stack), and the app goes on. Script thread only.
class ScriptFailurePolicy {
  public:
    // `end` ends the app with a status.
    ScriptFailurePolicy(std::ostream& errors, std::function<void(int status)> end);

    void handle(const std::string& report, bool afterViewMounted);

  private:
    // A script that fails differently every time must not grow this without end.
    static constexpr size_t kRememberedReports = 1000;

    std::ostream& errors_;
    std::function<void(int)> end_;
    std::set<std::string> logged_;
};

} // namespace vivo
