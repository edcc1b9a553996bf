/*
 * Carries additions from a queue into the session, one at a time and in the order they came. A
 * hand-over copy changes the session at once, while plain paths are sorted on a detached thread
 * that works on its own copies and returns its result through a channel. poll() takes that result,
 * puts it in and starts the next entry. The flag adding.running ties the steps together:
 * next_add() takes nothing from the queue while it is set.
 */
#include "app/commands/adding.hpp"

#include <fmt/format.h>
#include <string>
#include <system_error>
#include <thread>

#include "app/workers/busy_threads.hpp"
#include "app/workers/document_files.hpp"
#include "app/document/edits.hpp"
#include "app/shell/state.hpp"
#include "diag/diag.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"

namespace app::adding {

namespace {

// How long the notice of an addition with files left out stays.
constexpr double LEFT_OUT_SECONDS = 8.0;
// For additions that held neither photos nor refused files, such as an empty folder.
constexpr double NO_PHOTOS_SECONDS = 4.0;

std::string plural(std::string_view key, std::uint64_t n) {
    return i18n::fill(i18n::plural_key(key, static_cast<long long>(n)), {{"n", n}});
}

// Makes `id` the only selected photo, the primary and the anchor.
void select_alone(session::Session& s, session::PhotoId id) {
    ++s.revision;
    s.selected = {id};
    s.primary_id = id;
    s.anchor = id;
}

// The first visible photo, in list order, whose file is one of `paths`.
std::optional<session::PhotoId> first_of(const session::Session& s, const std::vector<fs::path>& paths) {
    // The outer loop runs over the list, so the list's order decides, not that of paths: with B
    // listed before A, {A, B} gives B.
    for (const session::Photo* p : s.list())
        for (const fs::path& path : paths)
            if (p->path == path || file::same_path(p->path, path)) return p->id;
    return std::nullopt;
}

void start_hand_over(State& app, const HandOver& copy) {
    session::Session& s = app.session;
    const fs::path real = document::canonical(copy.path);
    // Taken before select_alone() replaces the selection, because the photo keeps it as
    // return_selection.
    const std::vector<session::PhotoId> before = s.selected_ids();
    s.add(real);
    s.edit_file(real, edits::hand_over(session::HandOver{copy.app, copy.host}));
    if (std::optional<session::PhotoId> id = first_of(s, {real})) {
        if (session::Photo* p = s.photo_mut(*id)) p->return_selection = before;
        select_alone(s, *id);
    }
    app.after_selection();
}

}  // namespace

decode::Gathered sort_out(const std::vector<fs::path>& paths) {
    decode::Gathered found = decode::gather(paths);
    for (fs::path& photo : found.photos) photo = document::canonical(photo);
    return found;
}

void add_paths(State& app, std::vector<fs::path> paths) {
    app.adding.queue.push_back(Paths{std::move(paths)});
    next_add(app);
}

void hand_over(State& app, HandOver copy) {
    app.adding.queue.push_back(std::move(copy));
    next_add(app);
}

void next_add(State& app) {
    Adding& adding = app.adding;
    // Hand-overs are finished within the loop; a started thread ends it. With a hand-over, paths
    // and a second hand-over waiting, the second one stays queued until poll() has put the paths
    // in.
    while (!adding.running && !adding.queue.empty()) {
        Add next = std::move(adding.queue.front());
        adding.queue.pop_front();
        if (auto* copy = std::get_if<HandOver>(&next)) {
            start_hand_over(app, *copy);
            continue;
        }
        auto& paths = std::get<Paths>(next).paths;
        try {
            // The closure copies paths, so the local list is still whole for the catch branch when
            // no thread can be started.
            std::thread([sender = adding.results_sender, repaint = app.mail.outbox.repaint, paths,
                         turn = busy_threads::Turn()]() mutable {
                diag::name_this_thread("add photos");
                // Sent before the repaint request, so that the pass it wakes finds the result
                // waiting.
                sender.send(sort_out(paths));
                repaint.request();
            }).detach();
            adding.running = true;
        } catch (const std::system_error& e) {
            diag::log(fmt::format("cannot add photos on a thread: {}", e.what()));
            // Sorts on the calling thread instead; running stays false, so the loop goes on with
            // the next entry.
            gathered(app, sort_out(paths));
        }
    }
}

void gathered(State& app, const decode::Gathered& found) {
    session::Session& s = app.session;
    if (!found.photos.empty()) {
        const std::size_t added = s.add_all(found.photos);
        // Looks among all photos found, not just the newly added ones.
        if (std::optional<session::PhotoId> id = first_of(s, found.photos)) select_alone(s, *id);
        app.after_selection();
        if (found.folders == 0 && found.raw_files == 0 && found.other_files == 0) return;
        std::string text = plural("app.status.added", added);
        if (found.folders > 0) text += " · " + plural("app.status.subfolders", found.folders);
        if (found.raw_files > 0) text += " · " + plural("app.status.raw", found.raw_files);
        if (found.other_files > 0) text += " · " + plural("app.status.unsupported", found.other_files);
        app.notice = notice::Notice::of(std::move(text), LEFT_OUT_SECONDS, false);
        return;
    }
    // With nothing to add, a RAW file is reported ahead of any other refused file.
    if (found.first_raw) {
        error_because(app, i18n::fill(i18n::text("viewer.raw_format"), {{"name", document::file_name(*found.first_raw)}}),
                          i18n::text("viewer.raw_format_fix"));
    } else if (!found.first_other) {
        app.notice = notice::Notice::of(std::string(i18n::text("app.status.no_photos")), NO_PHOTOS_SECONDS, false);
    } else {
        error_because(
            app, i18n::fill(i18n::text("viewer.unsupported_format"), {{"name", document::file_name(*found.first_other)}}),
            i18n::text("viewer.unsupported_format_why"));
    }
}

bool poll(State& app) {
    bool arrived = false;
    while (std::optional<decode::Gathered> found = app.adding.results.try_recv()) {
        // Cleared before next_add(), which would otherwise start nothing.
        app.adding.running = false;
        gathered(app, *found);
        next_add(app);
        arrived = true;
    }
    return arrived;
}

}  // namespace app::adding
