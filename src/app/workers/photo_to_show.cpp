#include "app/workers/photo_to_show.hpp"

#include "app/workers/document_actions.hpp"
#include "app/shell/state.hpp"
#include "file/file.hpp"

namespace app {

namespace {

std::uint64_t bytes_for(std::uint64_t width, std::uint64_t height) {
    const std::uint64_t pixels = width * height;  // each below 2^32: no overflow
    constexpr std::uint64_t per = in_view::BYTES_PER_PIXEL;
    return pixels > std::numeric_limits<std::uint64_t>::max() / per ? std::numeric_limits<std::uint64_t>::max()
                                                                    : pixels * per;
}

}  // namespace

void show_photo(State& state, bool loupe_on) {
    const auto& session = state.session;
    if (session.selection().size() >= 2 && !state.viewer.solo && !loupe_on) return;  // the grid shows them
    const session::Photo* primary = session.primary();
    if (!primary || !primary->visible() || primary->problem) return;
    const fs::path path = primary->path;
    auto& view = state.in_view;

    if (const auto& loaded = view.loaded; loaded && file::same_path(loaded->path, path)) {
        if (view.pending) {
            view.pending.reset();
            state.busy = false;
            if (state.loader) state.loader->show(std::nullopt);
        }
        return;
    }
    if (view.pending && file::same_path(*view.pending, path)) return;  // the loader is at it
    view.pending = path;

    if (view.second && file::same_path(view.second->path, path)) {
        Loaded back = std::move(*view.second);
        view.second.reset();
        if (state.loader) state.loader->clear();
        put_in_view(state, std::move(back), true);
        return;
    }
    if (view.read_ahead && file::same_path(view.read_ahead->path, path)) {
        if (state.loader) state.loader->clear();
        // Installed by the next frame's message handling, as if just decoded.
        state.mail.outbox.send(message::Decoded{std::move(view.read_ahead), false});
        return;
    }
    state.busy = true;
    std::uint64_t bytes = 0;
    if (auto known = state.thumbs.size(path)) {
        bytes = bytes_for((*known)[0], (*known)[1]);
    } else if (const auto& loaded = view.loaded) {
        bytes = bytes_for(std::uint64_t(loaded->size[0]), std::uint64_t(loaded->size[1]));
    }
    view.make_room(bytes);
    if (state.loader) state.loader->show(path);
}

}  // namespace app
