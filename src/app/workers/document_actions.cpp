#include "app/workers/document_actions.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/shell/state.hpp"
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

export_::options::NameParts name_parts(const State& state, std::span<const style::library::Entry> styles) {
    const session::Photo* primary = listed_primary(state.session);
    const std::filesystem::path path = primary ? primary->path : std::filesystem::path("kavrik");
    std::array<std::uint32_t, 2> size = {0, 0};
    if (const auto& loaded = state.in_view.loaded; loaded && file::same_path(loaded->path, path)) {
        size = {std::uint32_t(loaded->size[0]), std::uint32_t(loaded->size[1])};
    } else if (auto known = state.thumbs.size(path)) {
        size = *known;
    }
    const auto style = primary ? style_name(styles, primary->style) : std::nullopt;
    const auto& params = primary ? primary->params : state.session.new_params;
    auto parts = export_::job::name_parts(path, params, style, size);
    parts.preset = state.persisted.export_preset;
    return parts;
}

void check_files(State& state) {
    if (state.checking_files) return;
    auto files = state.session.visible_files();
    if (files.empty()) return;
    try {
        std::thread([files = std::move(files), outbox = state.mail.outbox]() mutable {
            diag::name_this_thread("file check");
            document::files_checked(std::move(files), outbox);
        }).detach();
        state.checking_files = true;
    } catch (const std::system_error& e) {
        diag::log(fmt::format("cannot check the photos' files: {}", e.what()));
    }
}

void put_in_view(State& state, Loaded photo, bool from_second) {
    state.viewer.navigation.installed({photo.size[0], photo.size[1]});
    state.busy = false;
    const std::filesystem::path path = photo.path;
    state.in_view.install(std::move(photo), from_second);
    state.persisted.put_in_view(path);
    if (state.note_recent) state.note_recent(path);

    const auto next = state.session.next_file();
    if (!next || !state.loader) return;
    auto is = [&](const auto& held) { return held && file::same_path(held->path, *next); };
    if (file::same_path(path, *next) || is(state.in_view.second) || is(state.in_view.read_ahead)) return;
    std::uint64_t pixels = 0;
    if (auto known = state.thumbs.size(*next)) {
        pixels = area(*known);
    } else if (const auto& loaded = state.in_view.loaded) {
        pixels = std::uint64_t(loaded->size[0]) * std::uint64_t(loaded->size[1]);
    }
    if (auto room = state.in_view.room_to_read_ahead(pixels); room.allowed) state.loader->ahead(*next, room.bytes);
}

void save_in_place(State& state) {
    const auto& loaded = state.in_view.loaded;
    if (!loaded || state.writing.saving) return;
    if (state.session.selection().size() != 1) return;
    const session::Photo* primary = listed_primary(state.session);
    if (!primary || !primary->host || !state.session.is_selected(primary->id)) return;
    if (!export_::format_from_path(primary->path) || !file::same_path(primary->path, loaded->path)) return;

    state.busy = true;
    state.writing.saving = loaded->path;
    document::SaveJob job;
    job.path = loaded->path;
    job.host = primary->host->app;
    job.stamp = loaded->stamp;
    job.full = loaded->full;
    job.seed = state.session.seed_of(primary->path);
    job.params = primary->params;
    job.params.grain_seed = film::params::GrainSeed::of_number(job.seed);
    const document::Activate activate = state.activate ? state.activate : document::Activate(platform::activate);
    const std::filesystem::path path = job.path;
    state.writers->started();
    try {
        std::thread([job = std::move(job), outbox = state.mail.outbox, activate, writers = state.writers]() mutable {
            WriterTurn turn{writers};
            diag::name_this_thread("save");
            document::save_over(std::move(job), outbox, activate);
        }).detach();
    } catch (const std::system_error& e) {
        // Nothing was written: undo the count and let the frame report the
        // failed save as any other (which also ends the busy state).
        state.writers->ended();
        diag::log(fmt::format("save thread not started: {}", e.what()));
        state.mail.outbox.send(message::Saved{path, util::fail(std::string(e.code().message()))});
    }
}

}  // namespace app
