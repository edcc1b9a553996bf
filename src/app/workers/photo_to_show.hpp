#pragma once
// The frame's step that picks the photo to show and gets it the cheapest
// way: already in view, back from the second slot, taken from the
// read-ahead, or asked of the photo loader after making room for it.
namespace app::persisted {
struct Persisted;
}
namespace app::session {
struct Session;
}

namespace app {

struct WorkState;

// Runs the step. It acts only when one photo is shown (fewer than two
// selected, or `alone`: a photo shown alone or the loupe on) and the
// primary photo is listed without a problem text. True when it put a photo
// in view (the viewer's navigation then starts again for it).
bool show_photo(WorkState& work, const session::Session& session, persisted::Persisted& persisted, bool alone);

}  // namespace app
