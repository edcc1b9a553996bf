#pragma once
// The table of the nine command-line modes (defined in modes.cpp).
#include <array>

#include "main/entry.hpp"

namespace entry {

extern const std::array<Mode, 9> MODES;

// The window start; null until the window is part of this build. It
// receives the whole argument vector like a mode and returns the status.
extern const ModeFn WINDOW;

}  // namespace entry
