#pragma once
// xdotool, for the window tests that drive a window under a virtual X
// server as a user would: its answer with the trailing newline cut.
#include <string>
#include <vector>

#include "support/child.hpp"

namespace testing_support {

inline std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

inline std::string xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return trimmed(run_child(args).out);
}

}  // namespace testing_support
