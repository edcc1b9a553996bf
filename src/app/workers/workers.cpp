#include "app/workers/workers.hpp"

#include "app/workers/busy_threads.hpp"
#include "app/workers/work.hpp"
#include "diag/diag.hpp"

namespace app {

void start_workers(WorkState& work, window::Repainter repaint, std::optional<render::Device> gpu) {
    work.mail.outbox.repaint = std::move(repaint);
    work.writing.gpu = gpu.has_value();
    auto [jobs, inbox] = util::channel<render::RenderJob>();
    render::spawn_renderer(std::move(inbox), work.mail.outbox, std::move(gpu));
    work.renders = std::move(jobs);
    work.loader = loader::Loader::for_viewer(work.mail.outbox);
    work.thumbs.start(work.mail.outbox);
}

bool stop_workers(WorkState& work, std::chrono::milliseconds timeout) {
    work.loader.reset();
    work.renders.reset();
    work.thumbs.queue()->close();
    if (auto& run = work.writing.export_run) {
        run->cancel->store(true);
        run.reset();  // the thread drains what is queued as skipped, then ends
    }
    const bool written = work.writers->wait(timeout);
    // The decodes and renders under way see their ends gone and stop after
    // the step they are in; the process must not end under them.
    if (!busy_threads::wait(timeout)) diag::log("window: a decode or render was still running at exit");
    return written;
}

}  // namespace app
