#pragma once
// Where the Print section takes the look of the first photo from without
// ever waiting: the look cache's lock is held while a render thread builds a
// look, which takes long enough to stall a frame. The section gets the look
// the cache already holds when its lock is free; otherwise it keeps
// drawing the last look it had while a worker of its own builds the wanted
// one and asks for a frame when it is there.
#include <memory>
#include <optional>

#include "film/chain/cache.hpp"
#include "film/params.hpp"
#include "window/repaint.hpp"

namespace app::panel::print {

class LookSource {
public:
    LookSource();

    // The look for `params`, or the last one held (null before any) while
    // the wanted one is being built; `repaint` is asked once it is ready.
    film::chain::cache::SharedLook get(const film::params::FilmParams& params, const window::Repainter& repaint);

private:
    struct Built;
    std::shared_ptr<Built> m_built;  // shared with the worker
    std::optional<film::chain::cache::LookKey> m_key;
    film::chain::cache::SharedLook m_look;
};

}  // namespace app::panel::print
