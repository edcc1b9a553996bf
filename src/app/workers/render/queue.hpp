#pragma once
// The render thread's queue: one task per key, most urgent first. A newer
// task replaces the queued one with its key, and a render for another photo
// in view drops what was queued for the previous one, so a burst of edits
// collapses into one render per key and settings already out of date are
// never rendered.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app/workers/render/job.hpp"

namespace app::render {

struct Queue {
    std::vector<std::pair<std::uint64_t, RenderTask>> tasks;  // (job number, task), in arrival order

    // Drops the queued tasks the new one replaces, then appends it.
    void add(std::uint64_t number, RenderTask task);
    // Removes and returns the oldest task of the smallest priority.
    std::optional<std::pair<std::uint64_t, RenderTask>> next();
    bool empty() const { return tasks.empty(); }
};

// Whether `later` replaces the queued `earlier`.
bool replaces(const RenderTask& later, const RenderTask& earlier);

// Which photo the renders of the photo in view were last made for.
struct InViewOnGpu {
    std::optional<std::filesystem::path> path;
    bool let_go = false;  // release the view's memory once the queue runs dry

    // Takes one job into the queue: an empty job asks for the release, a job
    // with a task of the photo in view withdraws it; grid and list tasks
    // leave it as it is.
    void received(RenderJob job, Queue& queue);
    // Records the photo of a View, Detail or Loupe task; true when it moved
    // from one photo to another (not from none to a first one).
    bool changes_to(const RenderTask& task);
};

}  // namespace app::render
