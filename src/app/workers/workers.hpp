#pragma once
// Starting the window's workers on its work state: the repaint
// handle every message wakes the window with, the "render" thread (on the
// window's GPU when there is one), the "photo loader" and the thumbnail
// workers with their cache pruning. The other workers ("file check", "save",
// "export") start when their action runs.
#include <chrono>
#include <optional>

#include "app/workers/render/thread.hpp"
#include "window/repaint.hpp"

namespace app {

struct WorkState;

// `gpu`: render::window_gpu() in the program, none for the processor.
void start_workers(WorkState& work, window::Repainter repaint, std::optional<render::Device> gpu);

// The window's exit: the loader and the render thread are let go, the
// thumbnail workers stopped, an export cancelled after the job being
// written, and the call waits up to `timeout` for the "save" and "export"
// threads, so that no file is left half written, then as long again for any
// decode or render under way to finish. False when a writer still runs.
bool stop_workers(WorkState& work, std::chrono::milliseconds timeout);

}  // namespace app
