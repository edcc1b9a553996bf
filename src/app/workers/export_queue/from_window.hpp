#pragma once
// The window's Export: every ticked preset of the export tab and every
// selected photo make one job (photo-major), queued on the export run; the
// steps coming back are counted and the last one ends the run with a notice
// and, for the photos that failed, an alert. UI thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/workers/export_queue/queue.hpp"
#include "app/panel/export/presets.hpp"
#include "export/job.hpp"
#include "style/library.hpp"

namespace app {
struct State;
}

namespace app::export_queue {

// The native dialogs Export may need when a preset's folder has gone. Each
// gives the chosen path, or none when the user cancelled.
struct Pickers {
    std::function<std::optional<fs::path>(const std::string& title, const std::optional<fs::path>& start)> folder;
    std::function<std::optional<fs::path>(const std::string& title, const std::optional<fs::path>& start,
                                          const std::string& name)>
        save;
};

// The jobs of the selection × these (preset, destination) pairs, photo by
// photo in list order; the photo in view goes with its decoded image.
std::vector<export_::job::Job> jobs_for(const State& state,
                                        std::span<const std::pair<export_tab::Preset, export_::job::Destination>> presets,
                                        std::span<const style::library::Entry> styles);

}  // namespace app::export_queue

namespace app {

// The action Export. `styles` are the style library's entries (for {style}).
void export_(State& state, const export_queue::Pickers& pickers, std::span<const style::library::Entry> styles);
// One step back from the export thread (or a job that could not be queued).
void export_step(State& state, export_queue::ExportStep step);
// The export tab's cancel button: the jobs not started yet are skipped.
void cancel_export(State& state);

}  // namespace app
