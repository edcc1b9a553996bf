#pragma once
// The window's Export: every ticked preset of the export tab and every
// selected photo make one job (photo-major), queued on the export run; the
// steps coming back are counted and the last one ends the run with a notice
// and, for the photos that failed, an alert. UI thread only.
//
// A preset whose folder has gone asks where its files go, in a dialog that
// answers later: the export waits (PendingExport) with the photos and
// presets of the moment Export was chosen, goes on with the answer
// (export_answered), and is queued once every preset has its place.
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/workers/export_queue/queue.hpp"
#include "app/document/session/undo.hpp"
#include "app/document/presets.hpp"
#include "export/job.hpp"
#include "style/library.hpp"

namespace app {
struct WorkState;
}
namespace app::persisted {
struct Persisted;
}
namespace app::session {
struct Photo;
struct Session;
}

namespace app::export_queue {

// The native dialogs Export may need when a preset's folder has gone. Each
// opens and returns; its answer (the chosen path, or none when the user
// cancelled) comes later through `answer`.
using PathAnswer = std::function<void(std::optional<fs::path>)>;
struct Pickers {
    std::function<void(const std::string& title, const std::optional<fs::path>& start, PathAnswer answer)> folder;
    std::function<void(const std::string& title, const std::optional<fs::path>& start, const std::string& name,
                       PathAnswer answer)>
        save;
};

// An Export waiting for the user to say where a preset's files go.
struct PendingExport {
    std::vector<session::PhotoId> photos;                 // the selection when Export was chosen, in list order
    std::vector<export_tab::Preset> presets;              // the ticked presets then
    std::vector<export_::job::Destination> chosen;        // the places of the first presets, in order
    bool asked_folder = false;                            // the open question is a folder picker (else a save dialog)
};

// The jobs of these photos × these (preset, destination) pairs, photo by
// photo in list order; the photo in view goes with its decoded image.
std::vector<export_::job::Job> jobs_for(const WorkState& work, const session::Session& session,
                                        std::span<const session::Photo* const> photos,
                                        std::span<const std::pair<export_tab::Preset, export_::job::Destination>> presets,
                                        std::span<const style::library::Entry> styles);

}  // namespace app::export_queue

namespace app {

// The action Export of the selected photos with the ticked presets (the
// folder chosen for a preset whose own has gone is kept in `persisted`).
// `styles` are the style library's entries (for {style}). While an earlier
// Export waits for an answer, nothing happens.
void export_(WorkState& work, const session::Session& session, persisted::Persisted& persisted,
             const export_queue::Pickers& pickers, std::span<const style::library::Entry> styles);
// The answer to the waiting Export's question (message::Picked): none
// abandons it, a path places its preset's files and the export goes on.
void export_answered(WorkState& work, const session::Session& session, persisted::Persisted& persisted,
                     const export_queue::Pickers& pickers, std::span<const style::library::Entry> styles,
                     std::optional<fs::path> answer);
// One step back from the export thread (or a job that could not be queued).
void export_step(WorkState& work, export_queue::ExportStep step);
// The export tab's cancel button: the jobs not started yet are skipped.
void cancel_export(WorkState& work);

}  // namespace app
