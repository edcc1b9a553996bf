/*
 * Waiting render tasks sit in arrival order: add drops what a newcomer replaces and next scans for
 * the lowest priority number. InViewOnGpu feeds jobs into that queue and remembers the last photo
 * in view, which tells the render loop when that photo's memory can go.
 */
#include "app/workers/render/queue.hpp"

#include <algorithm>

#include "file/file.hpp"

namespace app::render {

bool replaces(const RenderTask& later, const RenderTask& earlier) {
    if (of_view(later.kind) && of_view(earlier.kind)) {
        // A new View of a.raw leaves a queued Detail of a.raw alone, but a View of b.raw drops it.
        return later.kind == earlier.kind || !file::same_path(later.path, earlier.path);
    }
    return later.kind == earlier.kind && later.photo == earlier.photo;
}

void Queue::add(std::uint64_t number, RenderTask task) {
    std::erase_if(tasks, [&](const auto& queued) { return replaces(task, queued.second); });
    tasks.emplace_back(number, std::move(task));
}

std::optional<std::pair<std::uint64_t, RenderTask>> Queue::next() {
    if (tasks.empty()) return std::nullopt;
    std::size_t best = 0;
    for (std::size_t i = 1; i < tasks.size(); ++i) {
        // Strictly less, so the earliest arrival wins among equal priorities.
        if (priority(tasks[i].second.kind) < priority(tasks[best].second.kind)) best = i;
    }
    auto taken = std::move(tasks[best]);
    tasks.erase(tasks.begin() + std::ptrdiff_t(best));
    return taken;
}

void InViewOnGpu::received(RenderJob job, Queue& queue) {
    if (job.tasks.empty()) let_go = true;
    if (std::any_of(job.tasks.begin(), job.tasks.end(), [](const RenderTask& t) { return of_view(t.kind); })) {
        let_go = false;
    }
    for (RenderTask& task : job.tasks) queue.add(job.number, std::move(task));
}

bool InViewOnGpu::changes_to(const RenderTask& task) {
    if (!of_view(task.kind)) return false;
    if (!path) {
        path = task.path;
        return false;
    }
    if (file::same_path(*path, task.path)) return false;
    path = task.path;
    return true;
}

}  // namespace app::render
