#pragma once
// The window's side of rendering, on the UI thread: the settings of the
// photo in view (the viewer adds the hover preview), the loupe's task, the
// sending of a job, and what the window says when a render fails. A request
// equal to the last one sent is not sent again.
//
//   viewer, each frame: settings = in_view_settings() with the hover preview;
//   View task if due, Detail task if due, loupe_task(settings);
//   one job: send_job(next_job())
#include <cstdint>
#include <functional>
#include <optional>

#include "app/workers/render/job.hpp"
#include "film/params.hpp"

namespace app::session {
struct Session;
}

namespace app {

struct WorkState;

// The settings of the photo in view: the primary photo's (the settings for
// new photos without one); none when nothing is in view or the view still
// shows another photo than the primary.
const film::params::FilmParams* in_view_settings(const WorkState& work, const session::Session& session);

// The loupe's region of the full-size photo (left, top, right, bottom), for a
// photo and its width and height; none while the loupe is off.
using LoupeView = std::function<std::optional<render::Region>(session::PhotoId photo, float width, float height)>;

// The loupe's task for these settings: its region plus the film's margin,
// cut to the photo, at full resolution; none when the loupe is off, the
// region is empty or the request equals the last one sent (then recorded).
std::optional<render::RenderTask> loupe_task(WorkState& work, const session::Session& session,
                                             const film::params::FilmParams& settings, const LoupeView& loupe);

// The number for the next job of the viewer or the grid (counts from 1).
std::uint64_t next_job(WorkState& work);

// Hands a job to the render thread; when it has ended, the job counts as
// answered and the window reports a lost render.
void send_job(WorkState& work, render::RenderJob job);

// Reports a failed render once: one alert until a good render forgets an
// error (a lost device is kept for the rest of the run).
void render_failed(WorkState& work, gpu::Fault fault);

}  // namespace app
