/*
 * Runs export jobs on a detached thread and turns each pipeline outcome into a step for the
 * window. start_run keeps the sending end in the ExportRun and gives the receiving end to worker,
 * so dropping the run is what lets the thread finish. Both sides share one cancel flag.
 */
#include "app/workers/export_queue/queue.hpp"

#include <thread>

#include <fmt/format.h>

#include "app/workers/document_files.hpp"
#include "diag/diag.hpp"
#include "i18n/i18n.hpp"

namespace app::export_queue {

using export_::pipeline::Outcome;

ExportStep step_of(const export_::job::Job& job, const Outcome& outcome) {
    switch (outcome.kind) {
        case Outcome::Kind::Written: return step::Exported{outcome.path};
        case Outcome::Kind::Failed: return step::Failed{document::file_name(job.source), outcome.text};
        case Outcome::Kind::Crashed:
            diag::log(fmt::format("export panicked on {}: {}", job.source.string(), outcome.text));
            // The crash text goes only to the log; the user gets a general message.
            return step::Failed{document::file_name(job.source), std::string(i18n::text("app.error.export_crashed"))};
        case Outcome::Kind::Cancelled: return step::Skipped{};
    }
    return step::Skipped{};
}

void worker(util::Receiver<export_::job::Job> jobs, Cancel cancel, Outbox outbox,
            std::function<export_::engine::Renderer()> make_renderer) {
    // Blocks in the read stage until the window queues more or drops its end.
    export_::pipeline::JobSource<export_::job::Job> source([&jobs] { return jobs.recv(); });
    export_::pipeline::export_(source, *cancel, make_renderer, [&](export_::job::Job job, Outcome outcome) {
        if (!outbox.send(message::Export{step_of(job, outcome)})) cancel->store(true);
    });
}

ExportRun start_run(const Outbox& outbox, const std::shared_ptr<Writers>& writers, bool gpu) {
    auto [tx, rx] = util::channel<export_::job::Job>();
    ExportRun run(std::move(tx));
    // Counted before the thread exists, so it cannot run uncounted. If the start throws, no thread
    // is there to end the turn and the handler does it; the receiver is destroyed with the lambda,
    // so later sends fail.
    writers->started();
    try {
        std::thread([rx = std::move(rx), cancel = run.cancel, outbox, writers, gpu]() mutable {
            WriterTurn turn{writers};
            diag::name_this_thread("export");
            worker(std::move(rx), std::move(cancel), std::move(outbox),
                   gpu ? export_::engine::Renderer::with_gpu : export_::engine::Renderer::cpu);
        }).detach();
    } catch (const std::system_error& e) {
        writers->ended();
        diag::log(fmt::format("export thread not started: {}", e.what()));
    }
    return run;
}

fs::path with_format_extension(const fs::path& path, const export_::options::ExportOptions& options) {
    const std::string_view ext = export_::extension(options.resolved().format);
    fs::path out = path;
    // replace_extension adds the dot itself, while += does not. For "jpg", x.tif becomes x.jpg,
    // but trip.v2 becomes trip.v2.jpg and keeps its whole name.
    if (export_::format_from_path(path)) return out.replace_extension(ext);
    out += ".";
    out += std::string(ext);
    return out;
}

std::string failure_line(const std::string& name, const std::string& reason) {
    return fmt::format("{}: {}", name, reason);
}

}  // namespace app::export_queue
