#pragma once
// Exports from the window run on one "export" thread: it reads jobs from a
// channel and runs them through the export pipeline (decode, render,
// write, each stage on its own thread), reporting one ExportStep per job in
// job order. Exports started while one runs join the same run and thread.
// A shared cancel flag turns every job not yet started into Skipped; a
// crash fails only its job.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/workers/export_queue/step.hpp"
#include "app/workers/messages.hpp"
#include "app/workers/writers.hpp"
#include "export/engine.hpp"
#include "export/job.hpp"
#include "export/options.hpp"
#include "export/pipeline.hpp"
#include "util/channel.hpp"

namespace app::export_queue {

namespace fs = std::filesystem;

using Cancel = std::shared_ptr<std::atomic<bool>>;

// The export under way in the window (UI thread only).
struct ExportRun {
    explicit ExportRun(util::Sender<export_::job::Job> sender) : jobs(std::move(sender)) {}

    util::Sender<export_::job::Job> jobs;                     // read by the "export" thread
    Cancel cancel = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::pair<std::string, std::string>> failures;  // (photo name, reason), as they arrived
    std::uint64_t total = 0;     // jobs queued in this run
    std::uint64_t done = 0;      // steps received
    std::uint64_t exported = 0;  // files written
    bool several_presets = false;
};

// A new run: its job channel, and the "export" thread started on the other
// end, counted among the `writers` (logged "export thread not started: {}"
// when it cannot start; the jobs then fail as they are queued). Without
// `gpu` (the window found none) the jobs render on the processor at once,
// without looking for a device again.
ExportRun start_run(const Outbox& outbox, const std::shared_ptr<Writers>& writers, bool gpu);

// The step of one job's outcome (a crash logged as "export panicked on {}: {}").
ExportStep step_of(const export_::job::Job& job, const export_::pipeline::Outcome& outcome);

// The "export" thread's body: runs the jobs received until the channel is
// closed and drained, sending one step per job; when a step cannot be sent
// (the window is gone), the rest are cancelled.
void worker(util::Receiver<export_::job::Job> jobs, Cancel cancel, Outbox outbox,
            std::function<export_::engine::Renderer()> make_renderer = export_::engine::Renderer::with_gpu);

// The path a single export writes to when the user named it in a save
// dialog: "jpg" or "tif" for the resolved format replaces an extension that
// names an export format, and is appended after any other (x.png -> x.png.jpg).
fs::path with_format_extension(const fs::path& path, const export_::options::ExportOptions& options);

// The final alert's line for one failure: "{name}: {reason}".
std::string failure_line(const std::string& name, const std::string& reason);

}  // namespace app::export_queue
