/*
 * Builds render tasks for small tiles. Both public functions go through one private builder, which
 * fills in what the two kinds share: the photo's identity and path, its seed, the original's long
 * side and the image. Each then sets its own output size and settings, reading the image back from
 * the task because the handle has been moved into it.
 */
#include "app/list/tile_tasks.hpp"

#include <algorithm>

#include "app/shell/state.hpp"

namespace app::tiles {

namespace {

// The original photo's long side as the store knows it, else the copy's.
std::uint64_t full_side(const State& state, const session::Photo& photo, const image_buf::RgbImage& copy) {
    // A stored size with a zero side counts as unknown.
    if (auto size = state.thumbs.size(photo.path); size && (*size)[0] > 0 && (*size)[1] > 0) {
        return std::max((*size)[0], (*size)[1]);
    }
    return std::max(copy.width, copy.height);
}

render::RenderTask tile(const State& state, const session::Photo& photo, image_buf::SharedImage source,
                        render::Kind kind) {
    render::RenderTask t;
    t.kind = kind;
    t.photo = photo.id;
    t.path = photo.path;
    t.view.full = full_side(state, photo, *source);
    t.view.seed = state.session.seed_of(photo.path);
    // Copied before the next line moves the handle away; the other order would give `whole` a
    // moved-from handle.
    t.whole = source;
    t.source = std::move(source);
    return t;
}

}  // namespace

render::RenderTask list_task(const State& state, const session::Photo& photo, image_buf::SharedImage small) {
    render::RenderTask t = tile(state, photo, std::move(small), render::Kind::Thumb);
    t.view.size = std::max(t.source->width, t.source->height);
    t.params = photo.params;
    return t;
}

render::RenderTask cell_task(const State& state, const session::Photo& photo, image_buf::SharedImage source,
                             std::array<std::uint64_t, 2> out, const film::params::FilmParams& shown) {
    render::RenderTask t = tile(state, photo, std::move(source), render::Kind::Cell);
    const image_buf::RgbImage& s = *t.source;
    // The rectangle spans the whole copy, so this resizes without cutting: a 300 x 200 copy with
    // out {150, 100} gets 0, 0, 300, 200.
    if (out[0] != s.width || out[1] != s.height) {
        t.crop = render::Crop{out, {0.0f, 0.0f, float(s.width), float(s.height)}};
    }
    t.view.size = std::max(out[0], out[1]);
    t.params = shown;
    return t;
}

}  // namespace app::tiles
