/*
 * Queues problems for the alerts, with error_because going through raise.
 */
#include "app/workers/work.hpp"

namespace app {

void raise(WorkState& work, std::string title, std::optional<std::string> detail) {
    work.busy = false;
    dialog::Problem problem{std::move(title), std::move(detail)};
    // Only the last alert is compared, so A, B, A queues all three.
    if (!work.alerts.empty() && work.alerts.back() == problem) return;
    work.alerts.push_back(std::move(problem));
}

void error_because(WorkState& work, std::string title, std::string_view reason) {
    raise(work, std::move(title), dialog::as_sentence(reason));
}

}  // namespace app
