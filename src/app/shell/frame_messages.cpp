/*
 * Applies what the worker threads have posted to the application state: pixels become textures,
 * failures become alerts or a mark on a photo, and a finished save becomes a notice.
 * handle_messages empties the inbox and passes each message to handle, whose visitor picks a
 * branch by the message's type; a dialog's answer goes to the dispatcher instead. An answer can
 * arrive after the user has moved on, so decoded photos, renders and file checks are compared with
 * the current view or list first, and dropped when they no longer belong there.
 */
#include "app/shell/frame_messages.hpp"

#include <fmt/format.h>

#include "app/commands/desktop_calls.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/widgets/dialog.hpp"
#include "app/workers/document_actions.hpp"
#include "app/document/edits.hpp"
#include "app/workers/export_queue/from_window.hpp"
#include "app/workers/render/requests.hpp"
#include "app/shell/state.hpp"
#include "cli_install/cli_install.hpp"
#include "diag/diag.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"

namespace app {

namespace {

// For the decoded photo itself; rendered layers take their options from render::texture_options by
// kind instead.
const window::TextureOptions LINEAR{window::TextureFilter::Linear, window::TextureFilter::Linear};

// Several photos in the list may share one file, so a hidden match does not end the search: one
// visible photo is enough.
bool visible_file(const session::Session& session, const fs::path& path) {
    for (const auto& photo : session.photos) {
        if (photo.visible() && file::same_path(photo.path, path)) return true;
    }
    return false;
}

// The texture is named after the purpose and the path, such as "detail" followed by the file. A
// texture that cannot be made is logged and gives nullopt; callers assign that as it is, so an
// older layer does not stay on screen.
std::optional<render::Layer> layer_of(window::Textures& textures, const render::Rendered& r,
                                      const window::ColorImage& pixels, const char* what) {
    auto texture = textures.load(fmt::format("{} {}", what, r.path.string()), pixels, render::texture_options(r.kind));
    if (!texture) {
        diag::log(texture.error());
        return std::nullopt;
    }
    // Dereferenced without a test: on_rendered has already returned when the result holds an
    // error.
    const auto& layers = *r.result;
    return render::Layer{std::move(*texture), layers.params.stock, layers.region};
}

// A decoded photo has two uses: the one being waited for goes into view at once, another is kept
// as read ahead if its file is still listed.
void on_decoded(State& state, window::Textures& textures, message::Decoded m) {
    Decoded& photo = *m.photo;
    auto& view = state.in_view;
    if (view.pending && file::same_path(*view.pending, photo.path)) {
        if (m.ahead && state.loader) state.loader->show(std::nullopt);  // it arrived: withdraw the request
        diag::log(fmt::format("open photo {} ({}x{})", photo.path.string(), photo.full->width, photo.full->height));
        auto texture = textures.load("original", photo.texture, LINEAR);
        state.thumbs.feed(textures, photo.path, std::move(photo.copies));
        // The full image is moved out here, so the log line above must read its size first. A
        // failed texture becomes a null pointer and the photo still goes into view.
        Loaded loaded{texture ? std::move(*texture) : nullptr, photo.path, std::move(photo.shot), photo.stamp,
                      std::move(photo.full), std::move(photo.view), photo.size};
        // Must stay before put_in_view, which takes loaded and its size with it.
        state.viewer.navigation.installed({loaded.size[0], loaded.size[1]});
        put_in_view(state, state.session, state.persisted, std::move(loaded), false);
        return;
    }
    if (!visible_file(state.session, photo.path)) return;  // its photos left the list
    view.read_ahead = std::move(m.photo);
    view.make_room(0);
}

void on_rendered(State& state, window::Textures& textures, message::Rendered m) {
    const render::Rendered& r = *m.render;
    auto& view = state.in_view;
    // Counted before any early return, so a failed or outdated render still counts as answered.
    // The maximum keeps the number from going back: after job 7, a late job 5 leaves it at 7.
    view.jobs_answered = std::max(view.jobs_answered, r.job);
    if (!r.result) {
        render_failed(state, r.result.error());
        return;
    }
    if (!r.fits(view.path())) return;  // another photo is in view now
    const render::Layers& layers = *r.result;
    // Cell and thumbnail renders belong to the thumbnail store, under the photo's own entry;
    // without an entry the pixels are dropped. They return here and so leave a render failure of
    // the view standing.
    if (!render::of_view(r.kind)) {
        thumbs::Renders* renders = state.thumbs.renders(r.photo);
        if (!renders) return;
        auto layer = layer_of(textures, r, layers.film, r.kind == render::Kind::Cell ? "cell render" : "thumb render");
        if (r.kind == render::Kind::Cell) {
            renders->cell = std::move(layer);
            renders->cell_shown = layers.params;
        } else {
            renders->thumb = std::move(layer);
        }
        return;
    }
    // A view render that worked shows the renderer is usable again, so the failure is cleared,
    // except a Lost one, which stays.
    if (state.render_failure && state.render_failure->kind != gpu::Fault::Kind::Lost) state.render_failure.reset();
    // Gives nullopt when the render brought no plain pixels. Assigning that clears the previous
    // comparison layer, which would otherwise sit beside a newer render.
    auto plain = [&]() -> std::optional<render::Layer> {
        if (!layers.plain) return std::nullopt;
        return layer_of(textures, r, *layers.plain, "plain");
    };
    // Cell and Thumb were dealt with above and are listed to keep the switch complete.
    switch (r.kind) {
        case render::Kind::View: view.whole = layer_of(textures, r, layers.film, "view"); break;
        case render::Kind::Detail:
            view.detail = layer_of(textures, r, layers.film, "detail");
            view.detail_original = plain();
            break;
        case render::Kind::Loupe:
            view.loupe = layer_of(textures, r, layers.film, "loupe");
            view.loupe_original = plain();
            break;
        case render::Kind::Cell:
        case render::Kind::Thumb: break;
    }
}

// Works by path, which is what both callers have: the failed decode and the failed thumbnail.
void mark_unreadable(State& state, const fs::path& path, const std::string& error) {
    state.session.edit_file(path, edits::set_problem(edits::cannot_open(path, error)));
}

// The file of a save changed on disk (saved or not): nothing of it stays in view.
void let_file_go(State& state, const fs::path& path) {
    // The render thread gets the empty job when the file is the one shown; saving another file
    // leaves its current work alone.
    if (const auto shown = state.in_view.path(); shown && file::same_path(*shown, path) && state.renders) {
        (void)state.renders->send(render::RenderJob{});  // a render thread that is gone is ignored
    }
    state.in_view.close(path);
    state.after_selection();
}

// Shared by the failed save and the refused one, so both alerts carry the same title.
std::string save_title(const fs::path& path) {
    return i18n::fill(i18n::text("app.error.save"), {{"name", document::file_name(path)}});
}

// The saving mark and the busy state are cleared before the result is looked at, so a failure
// releases them too. A failed save leaves the photo in view and raises an alert.
void on_saved(State& state, message::Saved m) {
    state.writing.saving.reset();
    state.busy = false;
    if (!m.result) {
        error_because(state, save_title(m.path), m.result.error());
        return;
    }
    // Comes before let_file_go, whose after_selection call then works on the session as send_back
    // left it.
    state.session.send_back(m.path);
    let_file_go(state, m.path);
    state.notice = notice::Notice::of(
        i18n::fill(i18n::text("app.status.saved"), {{"name", document::file_name(m.path)}}), 4.0, false);
}

// Differs from a failed save in that the file leaves the view: what was shown no longer matches
// the disk. The session's send_back is not called.
void on_changed_on_disk(State& state, message::ChangedOnDisk m) {
    state.writing.saving.reset();
    state.busy = false;
    diag::log(fmt::format("not saved, changed on disk: {}", m.path.string()));
    let_file_go(state, m.path);
    error_because(state, save_title(m.path), i18n::text("app.error.save_changed"));
}

void on_files_checked(State& state, message::FilesChecked m) {
    state.checking_files = false;
    for (const auto& [id, exists] : m.files) {
        const session::Photo* photo = state.session.find(id);
        if (!photo) continue;  // removed meanwhile
        if (!exists) {
            std::string text = i18n::fill(i18n::text("app.error.missing"), {{"name", photo->name()}});
            // Compared first, so a file that is still missing at the next check does not set the
            // same text again.
            if (photo->problem != text) state.session.set_problem(id, std::move(text));
        } else if (photo->problem) {
            // A photo marked as missing loses the mark once its file is back.
            state.session.set_problem(id, std::nullopt);
        }
    }
}

}  // namespace

void handle(State& state, window::Textures& textures, Message message) {
    std::visit(
        [&](auto&& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, message::Decoded>) {
                on_decoded(state, textures, std::move(m));
            } else if constexpr (std::is_same_v<M, message::Rendered>) {
                on_rendered(state, textures, std::move(m));
            } else if constexpr (std::is_same_v<M, message::CannotShow>) {
                // A failure for a file other than the pending one leaves the wait and the busy
                // state alone; the file is marked unreadable in both cases.
                if (state.in_view.pending && file::same_path(*state.in_view.pending, m.path)) {
                    state.in_view.pending.reset();
                    state.busy = false;
                }
                diag::log(fmt::format("photo cannot be shown {}: {}", m.path.string(), m.error));
                mark_unreadable(state, m.path, m.error);
            } else if constexpr (std::is_same_v<M, message::Thumbnails>) {
                if (m.copies) {
                    state.thumbs.store(textures, m.path, std::move(*m.copies));
                } else {
                    diag::log(fmt::format("thumbnail failed {}: {}", m.path.string(), m.copies.error()));
                    state.thumbs.failed(m.path);
                    mark_unreadable(state, m.path, m.copies.error());
                }
            } else if constexpr (std::is_same_v<M, message::Export>) {
                export_step(state, std::move(m.step));
            } else if constexpr (std::is_same_v<M, message::Saved>) {
                on_saved(state, std::move(m));
            } else if constexpr (std::is_same_v<M, message::ChangedOnDisk>) {
                on_changed_on_disk(state, std::move(m));
            } else if constexpr (std::is_same_v<M, message::FilesChecked>) {
                on_files_checked(state, std::move(m));
            } else if constexpr (std::is_same_v<M, message::CliInstalled>) {
                state.cli_installed = true;
                // The Agents guide shows the link in place.
                state.help.tab = help::HelpTab::Agents;
                state.help.raise = true;
                // A link the shell cannot find is no use yet: say what is missing.
                if (auto note = cli_install::path_note()) state.notice = notice::Notice::of(std::move(*note), 4.0, false);
            } else if constexpr (std::is_same_v<M, message::Error>) {
                error_because(state, std::move(m.title), m.detail);
            } else if constexpr (std::is_same_v<M, message::Unanswered>) {
                state.notice = notice::Notice::of(std::move(m.notice), desktop_calls::UNANSWERED_SECONDS, false);
            } else if constexpr (std::is_same_v<M, message::Picked>) {
                // handle has no platform to carry out the answer with. handle_messages takes these
                // out beforehand, so this is reached when handle is called directly with one.
                diag::log("window: a dialog's answer reached the workers' handling and was dropped");
            }
        },
        std::move(message));
}

std::size_t handle_messages(State& state, window::Textures& textures, Platform& platform) {
    std::size_t handled = 0;
    // Runs until the inbox is empty, so a message that arrives while earlier ones are handled is
    // still taken in this call.
    while (auto message = state.mail.inbox.try_recv()) {
        if (auto* answer = std::get_if<message::Picked>(&*message)) {
            dispatcher::picked(state, platform, std::move(*answer));
        } else {
            handle(state, textures, std::move(*message));
        }
        ++handled;
    }
    return handled;
}

}  // namespace app
