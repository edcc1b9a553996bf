#pragma once
// The viewer's render tasks for the photo in view: the whole photo from its
// view copy when the settings to show changed, and, when zoomed in, the
// visible detail. A task is made only when the key of the layer it would
// fill changed; making it records the new key.
#include <optional>
#include <vector>

#include "app/workers/render/job.hpp"
#include "app/workers/render/requests.hpp"
#include "film/params.hpp"
#include "style/style.hpp"

namespace app {
struct State;
}

namespace app::viewer {

// The settings to render for the photo in view (in_view_settings) with the
// hover preview applied; none when nothing is in view or the view still
// shows another photo than the primary. `hovered_style` is the library
// style under the pointer.
std::optional<film::params::FilmParams> in_view_params(const State& state, const style::Style* hovered_style);

// The whole-photo task (kind View) for settings P; none when its layer key
// already holds P or nothing is in view.
std::optional<render::RenderTask> whole_task(State& state, const film::params::FilmParams& params);

// The detail task (kind Detail) for the viewer's zoom; none when the view is
// not zoomed past fit × 1.01 (the detail layers are then dropped) or the
// detail key already holds the same settings, region and size.
std::optional<render::RenderTask> detail_task(State& state, const film::params::FilmParams& params);

// Every task the viewer needs this frame, the loupe's included, sent as one
// numbered job when there is any. True when a job was sent.
bool request_renders(State& state, const film::params::FilmParams& params);

// The loupe's task alone (the grid shows the other photos), as its own job.
bool request_loupe(State& state, const film::params::FilmParams& params);

// The loupe's region rule of the window's loupe, for loupe_task.
LoupeView loupe_view_of(const State& state);

}  // namespace app::viewer
