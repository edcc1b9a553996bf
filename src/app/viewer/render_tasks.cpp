/*
 * Builds the render tasks for the photo in view and sends them as numbered jobs. request_renders
 * asks for the whole photo, the detail and the loupe in turn and sends what they return as one
 * job; request_loupe sends the loupe's task alone. whole_task and detail_task record a layer's key
 * while building its task, before anything is sent, so a returned task must be sent: calling again
 * with the same input gives none.
 */
#include "app/viewer/render_tasks.hpp"

#include <algorithm>
#include <cmath>

#include "app/workers/render/requests.hpp"
#include "app/viewer/navigation.hpp"
#include "app/shell/state.hpp"

namespace app::viewer {

std::optional<film::params::FilmParams> in_view_params(const State& state, const style::Style* hovered_style) {
    const film::params::FilmParams* settings = in_view_settings(state, state.session);
    if (!settings) return std::nullopt;
    // The stored settings are the starting point; the hover state decides what is shown in their
    // place, and nothing is written back.
    return state.viewer.hover.shown(*settings, state.preferences.defaults, hovered_style);
}

std::optional<render::RenderTask> whole_task(State& state, const film::params::FilmParams& params) {
    in_view::InView& v = state.in_view;
    if (!v.loaded || v.whole_key == params) return std::nullopt;
    v.whole_key = params;
    const Loaded& shown = *v.loaded;
    render::RenderTask t;
    t.kind = render::Kind::View;
    t.path = shown.path;
    t.source = shown.copy;
    t.whole = shown.full;
    // Both are long sides: a copy of 2000 by 1500 from a photo of 6000 by 4500 gives size 2000 and
    // full 6000.
    t.view.size = std::max(shown.copy->width, shown.copy->height);
    t.view.full = std::uint64_t(std::llround(std::max(shown.size[0], shown.size[1])));
    t.view.seed = state.session.seed_of(shown.path);
    // The region is in full-resolution photo pixels although the source is the smaller copy.
    t.region = {0.0f, 0.0f, shown.size[0], shown.size[1]};
    t.params = params;
    return t;
}

std::optional<render::RenderTask> detail_task(State& state, const film::params::FilmParams& params) {
    in_view::InView& v = state.in_view;
    if (!v.loaded) return std::nullopt;
    const Loaded& shown = *v.loaded;
    const window::Vec2 photo{shown.size[0], shown.size[1]};
    const std::uint32_t seed = state.session.seed_of(shown.path);
    auto plan = navigation::detail_plan(state.viewer.navigation, photo, params, seed, shown.copy->width);
    if (!plan) {
        // Without this, the detail of an earlier zoom would remain after returning to fit.
        v.drop_detail();
        return std::nullopt;
    }
    // The plan rounds its region to rendered pixels, so a pan too small to change that region
    // gives an equal key and no new task.
    in_view::DetailKey key{params,
                           {plan->region.min.x, plan->region.min.y, plan->region.max.x, plan->region.max.y},
                           {plan->width, plan->height}};
    if (v.detail_key == key) return std::nullopt;
    v.detail_key = key;

    render::RenderTask t;
    t.kind = render::Kind::Detail;
    // The crop is an origin and a size in the source's own pixels, unlike the region, which holds
    // two corners in photo pixels.
    t.crop = render::Crop{{plan->width, plan->height},
                          {plan->crop.min.x, plan->crop.min.y, plan->crop.width(), plan->crop.height()}};
    t.path = shown.path;
    t.source = plan->from_full ? shown.full : shown.copy;
    t.whole = shown.full;
    t.view = plan->view;
    t.region = key.region;
    t.params = params;
    t.with_plain = true;
    return t;
}

bool request_renders(State& state, const film::params::FilmParams& params) {
    std::vector<render::RenderTask> tasks;
    if (auto t = whole_task(state, params)) tasks.push_back(std::move(*t));
    if (auto t = detail_task(state, params)) tasks.push_back(std::move(*t));
    if (auto t = loupe_task(state, state.session, params, loupe_view_of(state))) tasks.push_back(std::move(*t));
    if (tasks.empty()) return false;
    // A number is taken only once there is something to send.
    const std::uint64_t number = next_job(state);
    send_job(state, render::RenderJob{std::move(tasks), number});
    return true;
}

bool request_loupe(State& state, const film::params::FilmParams& params) {
    auto t = loupe_task(state, state.session, params, loupe_view_of(state));
    if (!t) return false;
    std::vector<render::RenderTask> tasks;
    tasks.push_back(std::move(*t));
    const std::uint64_t number = next_job(state);
    send_job(state, render::RenderJob{std::move(tasks), number});
    return true;
}

LoupeView loupe_view_of(const State& state) {
    const loupe::Loupe* l = &state.viewer.loupe;
    // The function keeps a pointer into the state and reads the loupe when called, so it must not
    // outlive that state.
    return [l](session::PhotoId photo, float w, float h) { return l->view(photo, w, h); };
}

}  // namespace app::viewer
