/*
 * Turns the window's state into render requests and reports the ones that fail. Settings and loupe
 * task both start from the loaded photo and a visible primary, and the loupe's last key is kept in
 * the shared work state so that an unchanged request yields no task. That state also holds the
 * counts of jobs sent and answered, which send_job settles itself when the render thread is gone.
 */
#include "app/workers/render/requests.hpp"

#include <algorithm>
#include <cmath>

#include "app/document/session/session.hpp"
#include "app/workers/work.hpp"
#include "film/adjacency.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"

namespace app {

namespace {

// A primary that is not visible counts as none: in_view_settings then falls back to the settings
// for new photos, and loupe_task gives no task.
const session::Photo* listed_primary(const session::Session& session) {
    const session::Photo* p = session.primary();
    return p && p->visible() ? p : nullptr;
}

}  // namespace

const film::params::FilmParams* in_view_settings(const WorkState& work, const session::Session& session) {
    const auto& loaded = work.in_view.loaded;
    if (!loaded) return nullptr;
    const session::Photo* primary = listed_primary(session);
    if (primary && !file::same_path(primary->path, loaded->path)) return nullptr;  // still being replaced
    return primary ? &primary->params : &session.new_params;
}

std::optional<render::RenderTask> loupe_task(WorkState& work, const session::Session& session,
                                             const film::params::FilmParams& settings, const LoupeView& loupe) {
    const auto& loaded = work.in_view.loaded;
    const session::Photo* primary = listed_primary(session);
    if (!loaded || !primary || !loupe) return std::nullopt;
    const float w = loaded->size[0], h = loaded->size[1];
    const auto region = loupe(primary->id, w, h);
    if (!region) return std::nullopt;

    const std::uint64_t long_side = std::uint64_t(std::round(std::max(w, h)));
    const std::uint32_t seed = session.seed_of(loaded->path);
    film::View view;
    view.size = view.full = long_side;
    view.seed = seed;
    // view_margin is handed the view, so its size and seed are set first; x and y have to wait
    // until the margin has fixed the corner.
    const float margin = float(film::adjacency::view_margin(settings, view));
    // Widened to whole pixels, then by the margin, then cut to the photo: with a margin of 8, a
    // left of 5.6 gives 5 - 8 = -3, cut to 0, and a right of 90.2 in a width of 95 gives 99, cut
    // to 95.
    const float left = std::max(std::floor((*region)[0]) - margin, 0.0f);
    const float top = std::max(std::floor((*region)[1]) - margin, 0.0f);
    const float right = std::min(std::ceil((*region)[2]) + margin, w);
    const float bottom = std::min(std::ceil((*region)[3]) + margin, h);
    if (left >= right || top >= bottom) return std::nullopt;

    in_view::LoupeKey key{settings, {left, top, right, bottom}};
    if (work.in_view.loupe_key == key) return std::nullopt;
    // Recorded before the caller has sent anything, so a returned task must be sent: asking again
    // with the same key gives none.
    work.in_view.loupe_key = key;

    render::RenderTask task;
    task.kind = render::Kind::Loupe;
    task.photo = primary->id;
    task.path = loaded->path;
    task.source = loaded->full;
    task.whole = loaded->full;
    // The region is in units of the loaded size, the crop's rect in pixels of the full image: with
    // 3000 pixels for a size of 6000, a left of 200 becomes 100.
    const float to_source = float(loaded->full->width) / w;
    task.crop = render::Crop{{std::uint64_t(right - left), std::uint64_t(bottom - top)},
                             {left * to_source, top * to_source, (right - left) * to_source, (bottom - top) * to_source}};
    task.view = view;
    task.view.x = std::uint64_t(left);
    task.view.y = std::uint64_t(top);
    task.region = key.region;
    task.params = settings;
    task.with_plain = true;
    return task;
}

std::uint64_t next_job(WorkState& work) { return ++work.in_view.jobs_sent; }

void send_job(WorkState& work, render::RenderJob job) {
    const std::uint64_t number = job.number;
    // No channel and a failed send both fall through. The max below keeps the count from going
    // back: with 7 answered, a failed job 5 leaves it at 7.
    if (work.renders && work.renders->send(std::move(job))) return;
    // The thread has ended: the job is answered by nobody, so stop waiting for it.
    work.in_view.jobs_answered = std::max(work.in_view.jobs_answered, number);
    render_failed(work, gpu::Fault{gpu::Fault::Kind::Lost, "the render thread has ended"});
}

void render_failed(WorkState& work, gpu::Fault fault) {
    if (work.render_failure) return;
    const char* detail = fault.kind == gpu::Fault::Kind::Lost ? "app.error.render_lost" : "app.error.render_retry";
    error_because(work, std::string(i18n::text("app.error.render")), i18n::text(detail));
    work.render_failure = std::move(fault);
}

}  // namespace app
