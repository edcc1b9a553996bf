#pragma once
// The render tasks of the photo list's thumbnails and the grid's cells:
// small renders made from the file's small or mid copy in linear light,
// never from the full image, keyed by the photo (photos of one file may
// differ in settings).
#include <array>
#include <cstdint>

#include "app/document/session/session.hpp"
#include "app/workers/render/job.hpp"
#include "film/params.hpp"
#include "image_buf/image_buf.hpp"

namespace app {
struct State;
}

namespace app::tiles {

// A list thumbnail of the photo with its own settings, at the small copy's size.
render::RenderTask list_task(const State& state, const session::Photo& photo, image_buf::SharedImage small);

// A grid cell of the photo with the settings shown, from `source` (the mid
// or small copy) resized to `out` pixels when that differs from its size.
render::RenderTask cell_task(const State& state, const session::Photo& photo, image_buf::SharedImage source,
                             std::array<std::uint64_t, 2> out, const film::params::FilmParams& shown);

}  // namespace app::tiles
