#pragma once
// The window's queue of problems waiting to be shown as alerts, one at a
// time, front first. Any part of the window fills it on the UI thread with
// raise() (workers/work.hpp); workers never do (their errors come as
// messages and are raised there).
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace app::dialog {

// One error waiting to be shown.
struct Problem {
    std::string title;                  // the alert's bold line, in the user's language
    std::optional<std::string> detail;  // the explanation, already a sentence

    bool operator==(const Problem&) const = default;
};

// First in, first out; the front is the one on screen.
using Alerts = std::deque<Problem>;

// The text trimmed, its first character upper-cased and a full stop added
// unless it ends in ".", "!", "?" or "…"; an empty (or blank) text stays empty.
std::string as_sentence(std::string_view text);

}  // namespace app::dialog
