/*
 * Writes script failure reports to the error stream and either ends the app through the given
 * callback or carries on, remembering what it has already written.
 */
#include "app/framework/ScriptFailurePolicy.h"

#include <ostream>

namespace vivo {

ScriptFailurePolicy::ScriptFailurePolicy(std::ostream& errors, std::function<void(int status)> end)
    : errors_(errors), end_(std::move(end)) {}

void ScriptFailurePolicy::handle(const std::string& report, bool afterViewMounted) {
    if (!afterViewMounted) {
        errors_ << report << "\nvivo-app: the script failed before it mounted a view\n"
                << std::flush;
        end_(1);
        return;
    }
    if (logged_.contains(report)) {
        return;
    }
    // Once the set is full, a new report is still written below, but again at each repeat.
    if (logged_.size() < kRememberedReports) {
        logged_.insert(report);
    }
    errors_ << report << '\n' << std::flush;
}

} // namespace vivo
