#pragma once
// Starting the window's workers on an application state: the repaint
// handle every message wakes the window with, the "render" thread (on the
// window's GPU when there is one), the "photo loader" and the thumbnail
// workers with their cache pruning. The other workers ("file check", "save",
// "export") start when their action runs.
#include <optional>

#include "app/render/thread.hpp"
#include "window/repaint.hpp"

namespace app {

struct State;

void start_workers(State& state, window::Repainter repaint, std::optional<render::Device> gpu);

}  // namespace app
