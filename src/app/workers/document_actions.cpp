/*
 * Carries out the window's actions on files: it gathers what the session and the work state know,
 * then leaves the slow part to a detached thread or to the loader. The photo in view links the
 * actions, as put_in_view installs it, name_parts reads its size and save_in_place writes it out.
 * The checking_files and writing.saving marks set here turn away a second check or save while one
 * is pending.
 */
#include "app/workers/document_actions.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/document/persisted.hpp"
#include "app/document/session/session.hpp"
#include "app/workers/work.hpp"
#include "diag/diag.hpp"
#include "export/job.hpp"
#include "file/file.hpp"
#include "platform/platform.hpp"

namespace app {

namespace {

// The primary photo when it is in the list.
const session::Photo* listed_primary(const session::Session& session) {
    const session::Photo* p = session.primary();
    return p && p->visible() ? p : nullptr;
}

// Widened before multiplying: 70,000 × 70,000 is 4.9 billion, more than 32 bits hold.
std::uint64_t area(std::array<std::uint32_t, 2> size) { return std::uint64_t(size[0]) * size[1]; }

}  // namespace

std::optional<std::string> style_name(std::span<const style::library::Entry> styles,
                                      const std::optional<std::filesystem::path>& style) {
    if (!style) return std::nullopt;
    for (const auto& entry : styles) {
        if (file::same_path(entry.path, *style)) return entry.style.name;
    }
    return std::nullopt;
}

export_::options::NameParts name_parts(const WorkState& work, const session::Session& session,
                                       const persisted::Persisted& persisted,
                                       std::span<const style::library::Entry> styles) {
    const session::Photo* primary = listed_primary(session);
    const std::filesystem::path path = primary ? primary->path : std::filesystem::path("kavrik");
    std::array<std::uint32_t, 2> size = {0, 0};
    // The primary photo need not be the one in view, so the loaded size counts only when the paths
    // match. Otherwise the size known to the thumbnails is used, and 0 × 0 remains when there is
    // none.
    if (const auto& loaded = work.in_view.loaded; loaded && file::same_path(loaded->path, path)) {
        size = {std::uint32_t(loaded->size[0]), std::uint32_t(loaded->size[1])};
    } else if (auto known = work.thumbs.size(path)) {
        size = *known;
    }
    const auto style = primary ? style_name(styles, primary->style) : std::nullopt;
    // Without a listed primary photo the names follow the parameters meant for new photos.
    const auto& params = primary ? primary->params : session.new_params;
    auto parts = export_::job::name_parts(path, params, style, size);
    parts.preset = persisted.export_preset;
    return parts;
}

void check_files(WorkState& work, const session::Session& session) {
    if (work.checking_files) return;
    auto files = session.visible_files();
    if (files.empty()) return;
    try {
        // The thread is detached and may outlast this call, so it owns its list of files and its
        // own copy of the outbox.
        std::thread([files = std::move(files), outbox = work.mail.outbox]() mutable {
            diag::name_this_thread("file check");
            document::files_checked(std::move(files), outbox);
        }).detach();
        // Set only once the thread exists: if starting it throws, the mark stays false and a later
        // call can try again.
        work.checking_files = true;
    } catch (const std::system_error& e) {
        diag::log(fmt::format("cannot check the photos' files: {}", e.what()));
    }
}

void put_in_view(WorkState& work, const session::Session& session, persisted::Persisted& persisted, Loaded photo,
                 bool from_second) {
    work.busy = false;
    // Copied now, because photo is moved away in the next step and the path is still needed after
    // that.
    const std::filesystem::path path = photo.path;
    work.in_view.install(std::move(photo), from_second);
    persisted.put_in_view(path);
    if (work.note_recent) work.note_recent(path);

    const auto next = session.next_file();
    if (!next || !work.loader) return;
    // Nothing is read ahead when the next file is the one just installed, or is already held in
    // the second slot or as the read-ahead.
    auto is = [&](const auto& held) { return held && file::same_path(held->path, *next); };
    if (file::same_path(path, *next) || is(work.in_view.second) || is(work.in_view.read_ahead)) return;
    // When the next file's size is unknown, the photo in view serves as the estimate: 6000 × 4000
    // counts as 24 million pixels.
    std::uint64_t pixels = 0;
    if (auto known = work.thumbs.size(*next)) {
        pixels = area(*known);
    } else if (const auto& loaded = work.in_view.loaded) {
        pixels = std::uint64_t(loaded->size[0]) * std::uint64_t(loaded->size[1]);
    }
    if (auto room = work.in_view.room_to_read_ahead(pixels); room.allowed) work.loader->ahead(*next, room.bytes);
}

void save_in_place(WorkState& work, const session::Session& session) {
    const auto& loaded = work.in_view.loaded;
    if (!loaded || work.writing.saving) return;
    // One selected photo is not enough by itself; the is_selected test below also makes sure that
    // it is the primary one.
    if (session.selection().size() != 1) return;
    const session::Photo* primary = listed_primary(session);
    if (!primary || !primary->host || !session.is_selected(primary->id)) return;
    // The pixels come from the loaded photo but the parameters and host from the primary one, so
    // both must be the same file, or one photo's look would be written over another.
    if (!export_::format_from_path(primary->path) || !file::same_path(primary->path, loaded->path)) return;

    work.busy = true;
    // Marked before the thread starts, so another call returns early at the top.
    work.writing.saving = loaded->path;
    document::SaveJob job;
    job.path = loaded->path;
    job.host = primary->host->app;
    job.stamp = loaded->stamp;
    job.full = loaded->full;
    job.seed = session.seed_of(primary->path);
    job.params = primary->params;
    // The job's own copy of the parameters gets the same seed as job.seed; the session's
    // parameters stay as they are.
    job.params.grain_seed = film::params::GrainSeed::of_number(job.seed);
    const document::Activate activate = work.activate ? work.activate : document::Activate(platform::activate);
    // The job is moved into the thread's function before the thread is started, so the failure
    // path needs its own copy of the path.
    const std::filesystem::path path = job.path;
    work.writers->started();
    try {
        std::thread([job = std::move(job), outbox = work.mail.outbox, activate, writers = work.writers]() mutable {
            WriterTurn turn{writers};
            diag::name_this_thread("save");
            document::save_over(std::move(job), outbox, activate);
        }).detach();
    } catch (const std::system_error& e) {
        // Nothing was written: undo the count and let the frame report the
        // failed save as any other (which also ends the busy state).
        work.writers->ended();
        diag::log(fmt::format("save thread not started: {}", e.what()));
        work.mail.outbox.send(message::Saved{path, util::fail(std::string(e.code().message()))});
    }
}

}  // namespace app
