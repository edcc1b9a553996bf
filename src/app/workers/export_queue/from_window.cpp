/*
 * Turns an Export command into jobs for the export thread and follows them until the last has
 * reported. export_ stores the selected photo ids and ticked presets in work.writing.asking, and
 * go_on places the presets in order; when a folder has gone it opens a dialog and returns, and
 * export_answered resumes at the same preset. Once the presets are placed, queue sends photos ×
 * presets into the run's channel. Results come back through export_step, which counts done up to
 * total and then reports the outcome. asking and export_run are shared by these functions without
 * a lock.
 */
#include "app/workers/export_queue/from_window.hpp"

#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "app/widgets/dialog.hpp"
#include "app/workers/document_files.hpp"
#include "app/workers/document_actions.hpp"
#include "app/workers/work.hpp"
#include "app/document/persisted.hpp"
#include "app/document/session/session.hpp"
#include "diag/diag.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"

namespace app::export_queue {

using export_::job::Destination;

namespace {

// Where a preset's files go is asked: a folder for several photos, a file
// for one.
struct Ask {
    bool folder = false;
    std::string title;
    std::optional<fs::path> start;
    std::string name;  // the file name proposed by the save dialog
};

// Where one preset's files go, or the question to ask when its folder has gone.
std::variant<Destination, Ask> destination_of(const WorkState& work, const session::Session& session,
                                              const persisted::Persisted& persisted, const export_tab::Preset& preset,
                                              const std::vector<const session::Photo*>& photos,
                                              std::span<const style::library::Entry> styles) {
    const auto folder = preset.options.folder_path();
    if (!folder) return Destination::folder(std::nullopt);
    // With an error code, is_directory does not throw: a folder that cannot be examined gives
    // false and leads to the question, like one that is gone.
    std::error_code ec;
    if (fs::is_directory(*folder, ec)) return Destination::folder(*folder);

    Ask ask;
    ask.title = i18n::fill(i18n::text("export_tab.folder_missing"), {{"path", folder->string()}});
    ask.start = persisted.export_dir;
    // front() needs at least one photo; go_on returns before this call when there is none.
    if (!ask.start) ask.start = photos.front()->path.parent_path();
    // The photos still in the session count here, not the original selection: if two of three were
    // closed during an earlier question, this one asks for a file.
    ask.folder = photos.size() > 1;
    if (!ask.folder) ask.name = preset.options.file_name(name_parts(work, session, persisted, styles));
    return ask;
}

// The place the user chose; none when it is the open photo's own file (the
// whole export is then abandoned, with an alert).
std::optional<Destination> destination_chosen(WorkState& work, persisted::Persisted& persisted,
                                              const export_tab::Preset& preset,
                                              const std::vector<const session::Photo*>& photos, bool folder,
                                              const fs::path& chosen) {
    // `folder` is the question as it was asked, not worked out again from `photos`: two photos can
    // shrink to one while the picker is open, and the answer is still a folder.
    if (folder) {
        persisted.export_dir = chosen;
        return Destination::folder(chosen);
    }
    // A bare file name has an empty parent, which would overwrite the remembered folder with
    // nothing.
    if (chosen.has_parent_path()) persisted.export_dir = chosen.parent_path();
    const fs::path with_ext = with_format_extension(chosen, preset.options);
    // The path to write is no longer the one named in the dialog, so it goes as free_name and not
    // as to_path. With a "jpg" format, x.png becomes x.png.jpg and leaves here, while x.jpg is
    // unchanged and goes on to the check below.
    if (with_ext != chosen) return Destination::free_name(with_ext);
    // The save dialog is opened for a single photo, so the first one is the file to compare with.
    // The empty result makes export_answered drop the waiting export, including the presets
    // already placed.
    if (file::same_file(chosen, photos.front()->path)) {
        raise(work, std::string(i18n::text("app.error.export_over_original")),
              dialog::as_sentence(i18n::fill(i18n::text("app.error.export_over_original_fix"),
                                             {{"name", document::file_name(photos.front()->path)}})));
        return std::nullopt;
    }
    return Destination::to_path(chosen);
}

// The waiting export's photos that are still in the session.
std::vector<const session::Photo*> photos_of(const session::Session& session, const PendingExport& pending) {
    std::vector<const session::Photo*> photos;
    // Ids are looked up afresh after each answer, since photos can leave the session while a
    // dialog is open. The pointers are good only while the session is unchanged, so they must not
    // be kept across a question.
    for (session::PhotoId id : pending.photos)
        if (const session::Photo* p = session.find(id)) photos.push_back(p);
    return photos;
}

// The jobs of the photos × presets, on the run (started when none runs).
void queue(WorkState& work, const session::Session& session, const std::vector<const session::Photo*>& photos,
           std::span<const std::pair<export_tab::Preset, Destination>> chosen,
           std::span<const style::library::Entry> styles) {
    auto& run = work.writing.export_run;
    auto jobs = jobs_for(work, session, photos, chosen, styles);
    if (!run) run = start_run(work.mail.outbox, work.writers, work.writing.gpu);
    // The whole batch is added before any job is counted as done, so export_step cannot end the
    // run until the last of them. If 4 of 6 jobs are done and 2 more join, total becomes 8 and the
    // log shows 4 in the queue.
    run->total += jobs.size();
    // Set but not cleared here: once one Export of the run had several presets, the final notice
    // uses that wording even if a later one had a single preset.
    if (chosen.size() > 1) run->several_presets = true;
    diag::log(fmt::format("export queued: {} photos × {} presets ({} in the queue)", photos.size(), chosen.size(),
                          run->total - run->done));
    std::vector<ExportStep> unsent;
    for (auto& job : jobs) {
        // Taken before the send, which moves the job away; the failed step needs the name.
        const std::string name = document::file_name(job.source);
        if (!run->jobs.send(std::move(job))) {
            unsent.push_back(step::Failed{name, std::string(i18n::text("app.error.export_crashed"))});
        }
    }
    if (unsent.empty()) return;
    diag::log(fmt::format("export queue: the export thread is gone; {} photos not exported", unsent.size()));
    // Unsent jobs are counted through the same path as those the thread reports, otherwise done
    // would stay below total and the run would not end. The last of these calls may reset
    // export_run, so `run` must not be used after the loop.
    for (auto& s : unsent) export_step(work, std::move(s));
}


// The waiting export's presets from the first without a place: each
// either has one, or its question is asked and the export waits again.
void go_on(WorkState& work, const session::Session& session, persisted::Persisted& persisted, const Pickers& pickers,
           std::span<const style::library::Entry> styles) {
    // Refers into the optional, so it dangles once asking is reset; the branches that reset it
    // return or have moved the contents out first.
    PendingExport& pending = *work.writing.asking;
    const std::vector<const session::Photo*> photos = photos_of(session, pending);
    if (photos.empty()) {
        work.writing.asking.reset();
        return;
    }
    // The size of `chosen` is also the index of the next preset to place. With three presets and
    // one place found, the loop resumes at presets[1], which is how an answer continues where the
    // question stopped.
    while (pending.chosen.size() < pending.presets.size()) {
        auto where = destination_of(work, session, persisted, pending.presets[pending.chosen.size()], photos, styles);
        if (auto* destination = std::get_if<Destination>(&where)) {
            pending.chosen.push_back(std::move(*destination));
            continue;
        }
        const Ask& ask = std::get<Ask>(where);
        pending.asked_folder = ask.folder;
        // The dialog answers after this function has returned, so the callback owns its copy of
        // the outbox and refers to nothing local. It only posts a message; the export goes on when
        // that message is handled, with the session as it is then.
        PathAnswer answer = [outbox = work.mail.outbox](std::optional<fs::path> path) {
            std::optional<std::vector<fs::path>> paths;
            if (path) paths = std::vector<fs::path>{std::move(*path)};
            outbox.send(message::Picked{message::Picking::ExportWhere, std::move(paths)});
        };
        if (ask.folder && pickers.folder) {
            pickers.folder(ask.title, ask.start, std::move(answer));
        } else if (!ask.folder && pickers.save) {
            pickers.save(ask.title, ask.start, ask.name, std::move(answer));
        } else {
            work.writing.asking.reset();  // nobody to ask: as if cancelled
        }
        return;
    }
    // Taken out and cleared before queueing, so a new Export is no longer refused as waiting.
    PendingExport done = std::move(pending);
    work.writing.asking.reset();
    std::vector<std::pair<export_tab::Preset, Destination>> chosen;
    // Places pair with presets by index; the loop above ended with both lists equally long.
    for (std::size_t i = 0; i < done.presets.size(); ++i) chosen.emplace_back(done.presets[i], done.chosen[i]);
    queue(work, session, photos, chosen, styles);
}

}  // namespace

std::vector<export_::job::Job> jobs_for(const WorkState& work, const session::Session& session,
                                        std::span<const session::Photo* const> photos,
                                        std::span<const std::pair<export_tab::Preset, Destination>> presets,
                                        std::span<const style::library::Entry> styles) {
    std::vector<export_::job::Job> jobs;
    const auto& loaded = work.in_view.loaded;
    // Photos A and B with presets 1 and 2 give A1, A2, B1, B2, so the jobs of one photo stay next
    // to each other.
    for (const session::Photo* photo : photos) {
        for (const auto& [preset, destination] : presets) {
            export_::job::Job job;
            job.destination = destination;
            job.source = photo->path;
            job.params = photo->params;
            job.seed = session.seed_of(photo->path);
            job.style = style_name(styles, photo->style);
            job.preset = preset.name;
            job.options = preset.options;
            if (loaded && file::same_path(loaded->path, photo->path)) job.image = loaded->full;  // no second decode
            jobs.push_back(std::move(job));
        }
    }
    return jobs;
}

}  // namespace app::export_queue

namespace app {

using namespace export_queue;

void export_(WorkState& work, const session::Session& session, persisted::Persisted& persisted, const Pickers& pickers,
             std::span<const style::library::Entry> styles) {
    // The cancel flag belongs to the whole run, so jobs joining a cancelled one would be skipped
    // too. Export is accepted again once export_step has counted the last step and cleared the
    // run.
    auto& run = work.writing.export_run;
    if (run && run->cancel->load()) return;  // a cancelled run still drains
    if (work.writing.asking) return;         // an earlier Export waits for its answer
    const auto presets = persisted.ticked_presets();
    const auto photos = session.selection();
    if (photos.empty() || presets.empty()) return;
    PendingExport pending;
    // Ids rather than pointers, because the wait can outlast a photo's place in the session.
    for (const session::Photo* p : photos) pending.photos.push_back(p->id);
    pending.presets.assign(presets.begin(), presets.end());
    work.writing.asking = std::move(pending);
    go_on(work, session, persisted, pickers, styles);
}

void export_answered(WorkState& work, const session::Session& session, persisted::Persisted& persisted,
                     const Pickers& pickers, std::span<const style::library::Entry> styles,
                     std::optional<fs::path> answer) {
    auto& asking = work.writing.asking;
    if (!asking) return;
    const std::vector<const session::Photo*> photos = photos_of(session, *asking);
    if (!answer || photos.empty()) {
        asking.reset();
        return;
    }
    // The question was about the first preset without a place, so `chosen` is still one short of
    // it and its size is the right index. Pushing the answer below is what moves on to the next
    // preset.
    const export_tab::Preset& preset = asking->presets[asking->chosen.size()];
    std::optional<Destination> destination = destination_chosen(work, persisted, preset, photos, asking->asked_folder, *answer);
    if (!destination) {
        asking.reset();
        return;
    }
    asking->chosen.push_back(std::move(*destination));
    // May open another dialog for a later preset, and that one starts in the folder just
    // remembered.
    go_on(work, session, persisted, pickers, styles);
}

void export_step(WorkState& work, ExportStep step) {
    auto& run = work.writing.export_run;
    if (!run) return;
    // Failed and skipped jobs count as well; a cancelled run reaches its total through its skipped
    // steps.
    ++run->done;
    if (auto* exported = std::get_if<step::Exported>(&step)) {
        ++run->exported;
        work.last_exported = exported->path;
    } else if (auto* failed = std::get_if<step::Failed>(&step)) {
        diag::log(fmt::format("export failed {}: {}", failed->name, failed->error));
        run->failures.emplace_back(failed->name, failed->error);
    }
    if (run->done < run->total) return;

    // The counts and failures are moved out first, because the reset destroys the run they live in
    // and the notices below still need them.
    ExportRun ended = std::move(*run);
    run.reset();  // the channel's sending end goes: the thread finishes once it is drained
    const bool cancelled = ended.cancel->load();
    diag::log(fmt::format("export finished: {} written, {} failed, {} total{}", ended.exported, ended.failures.size(),
                          ended.total, cancelled ? " (cancelled)" : ""));
    const auto n = static_cast<long long>(ended.exported);
    // A cancelled run reports how far it came, for example 3 of 10, even when nothing was written.
    // Failures collected before the cancel still raise the alert further down.
    if (cancelled) {
        work.notice = notice::Notice::of(
            i18n::fill(i18n::text("app.status.export_cancelled"), {{"done", n}, {"total", (long long)ended.total}}), 8.0,
            false);
    } else if (ended.exported == 0) {
        // nothing written: only the failure alert speaks
    } else if (ended.exported == 1 && ended.total == 1 && work.last_exported) {
        work.notice = notice::Notice::of(
            i18n::fill(i18n::text("app.status.exported"), {{"name", document::file_name(*work.last_exported)}}), 8.0,
            true);
    } else {
        const char* key = ended.several_presets ? "app.status.exported_files" : "app.status.exported_batch";
        work.notice = notice::Notice::of(i18n::fill(i18n::plural_key(key, n), {{"n", n}}), 8.0, true);
    }
    // One failure puts the photo's name in the title and the reason below; several give a counted
    // title with one line each.
    if (ended.failures.size() == 1) {
        const auto& [name, reason] = ended.failures.front();
        error_because(work, i18n::fill(i18n::text("app.error.export"), {{"name", name}}), reason);
    } else if (ended.failures.size() > 1) {
        std::string lines;
        for (const auto& [name, reason] : ended.failures) {
            if (!lines.empty()) lines += '\n';
            lines += failure_line(name, reason);
        }
        const auto count = static_cast<long long>(ended.failures.size());
        error_because(work, i18n::fill(i18n::plural_key("app.error.export_batch", count), {{"n", count}}), lines);
    }
}

void cancel_export(WorkState& work) {
    auto& run = work.writing.export_run;
    if (!run) return;
    // Only raises the flag. The run stays in place until the outstanding steps have come back, and
    // export_step then clears it.
    run->cancel->store(true);
    diag::log("export cancelled by the user");
}

}  // namespace app
