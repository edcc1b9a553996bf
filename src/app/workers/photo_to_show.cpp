/*
 * Brings the primary photo into view, trying the ways that need no decode first. `pending` ties
 * the frames together: it names the photo already on its way, so calling this every frame asks for
 * it once. A photo from the second slot is installed at once, one read ahead travels through the
 * mailbox, and anything else goes to the loader after room is made.
 */
#include "app/workers/photo_to_show.hpp"

#include "app/workers/document_actions.hpp"
#include "app/document/persisted.hpp"
#include "app/document/session/session.hpp"
#include "app/workers/work.hpp"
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

bool show_photo(WorkState& work, const session::Session& session, persisted::Persisted& persisted, bool alone) {
    if (session.selection().size() >= 2 && !alone) return false;  // the grid shows them
    const session::Photo* primary = session.primary();
    if (!primary || !primary->visible() || primary->problem) return false;
    const fs::path path = primary->path;
    auto& view = work.in_view;

    // Coming back to the photo in view while another is on its way withdraws that request, or the
    // other photo would still replace this one.
    if (const auto& loaded = view.loaded; loaded && file::same_path(loaded->path, path)) {
        if (view.pending) {
            view.pending.reset();
            work.busy = false;
            if (work.loader) work.loader->show(std::nullopt);
        }
        return false;
    }
    if (view.pending && file::same_path(*view.pending, path)) return false;  // the loader is at it
    view.pending = path;

    if (view.second && file::same_path(view.second->path, path)) {
        // Moved out and the slot emptied first, because installing a photo puts the one it
        // replaces into `second`.
        Loaded back = std::move(*view.second);
        view.second.reset();
        if (work.loader) work.loader->clear();
        put_in_view(work, session, persisted, std::move(back), true);
        return true;
    }
    if (view.read_ahead && file::same_path(view.read_ahead->path, path)) {
        // Drops requests left from an earlier choice, which the photo in hand has overtaken.
        if (work.loader) work.loader->clear();
        // Installed by the next frame's message handling, as if just decoded.
        work.mail.outbox.send(message::Decoded{std::move(view.read_ahead), false});
        return false;
    }
    work.busy = true;
    // The need is worked out from the size known to the thumbnails, else guessed from the photo in
    // view, else left at 0. A photo of 6000 by 4000 counts as 24,000,000 pixels and 360,000,000
    // bytes.
    std::uint64_t bytes = 0;
    if (auto known = work.thumbs.size(path)) {
        bytes = bytes_for((*known)[0], (*known)[1]);
    } else if (const auto& loaded = view.loaded) {
        bytes = bytes_for(std::uint64_t(loaded->size[0]), std::uint64_t(loaded->size[1]));
    }
    view.make_room(bytes);
    if (work.loader) work.loader->show(path);
    return false;
}

}  // namespace app
