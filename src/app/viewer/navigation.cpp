/*
 * Turns input and the measured area into the viewer's zoom and centre, and from these derives what
 * detail to render. wheel and arrow_pan reduce a frame's events to a zoom factor, a scroll and a
 * pan; Viewer::navigate applies them; detail_plan reads the result. The viewer's frame must be set
 * first: without it, stepping, navigating and planning do nothing. An empty zoom means fit, and
 * once a frame is known, scales within 0.1 % of fit become empty too, so rounding does not leave
 * the photo barely zoomed.
 */
#include "app/viewer/navigation.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "film/adjacency.hpp"

namespace app::viewer::navigation {

namespace {

constexpr float LINE_POINTS = 40.0f;

float points_of(const window::WheelEvent& w, float d, float page_height) {
    switch (w.unit) {
        case window::WheelUnit::Line: return d * LINE_POINTS;
        case window::WheelUnit::Page: return d * page_height;
        case window::WheelUnit::Point: return d;
    }
    // A unit outside the three cases counts as points.
    return d;
}

}  // namespace

float fit_scale(Vec2 area, float pixels_per_point, Vec2 photo) {
    // An area of 1032 by 832 points at 2 pixels per point and a photo of 4000 by 4000 give 0.5
    // across and 0.4 down; the smaller, 0.4, fits both ways. The minimum of 1 point keeps the
    // scale positive in a tiny area. The photo's sides must not be zero.
    float w = std::max(area.x - 32.0f, 1.0f) * pixels_per_point / photo.x;
    float h = std::max(area.y - 32.0f, 1.0f) * pixels_per_point / photo.y;
    return std::min(w, h);
}

Frame frame_of(Vec2 area, float pixels_per_point, Vec2 photo) {
    return Frame{{std::round(area.x * pixels_per_point), std::round(area.y * pixels_per_point)},
                 fit_scale(area, pixels_per_point, photo)};
}

float Viewer::scale() const {
    if (zoom) return *zoom;
    return frame ? frame->fit_scale : 1.0f;
}

// With fit at 0.3 the levels are 0.3, 0.5, 1, 2 and 4. From 0.7 a step up gives 1 and a step down
// 0.5; from 0.5 a step down reaches fit, stored as none. The 1 % tolerance keeps a step from
// choosing the level already in use.
void Viewer::zoom_step(bool up) {
    if (!frame) return;
    const float fit = frame->fit_scale;
    const float c = zoom.value_or(fit);
    std::vector<float> levels{fit};
    for (float level : ZOOM_LEVELS) {
        // Levels below or within 1 % of fit are left out. The list stays ascending, which both
        // searches below rely on to find the nearest level.
        if (level > fit * 1.01f) levels.push_back(level);
    }
    std::optional<float> chosen;
    if (up) {
        auto it = std::find_if(levels.begin(), levels.end(), [&](float l) { return l > c * 1.01f; });
        if (it != levels.end()) chosen = *it;
    } else {
        auto it = std::find_if(levels.rbegin(), levels.rend(), [&](float l) { return l < c * 0.99f; });
        if (it != levels.rend()) chosen = *it;
    }
    if (!chosen) return;
    zoom = *chosen > fit * 1.001f ? chosen : std::nullopt;
}

// The order matters: wheel zoom, scroll, double click and drag each use the scale left by the step
// before, and the limits come last, so the centre ends up valid whatever moved it.
NavOutcome Viewer::navigate(const NavInput& input, Rect rect, float p, Vec2 photo, Vec2 arrow) {
    NavOutcome out;
    if (!frame) return out;
    const float fit = frame->fit_scale;
    const bool was_zoomed = zoom.has_value();
    float s = zoom.value_or(fit);
    const Vec2 middle = rect.center();

    if (input.hovered && input.pointer) {
        const float k = input.zoom_factor;
        if (k != 1.0f && std::isfinite(k) && k > 0.0f) {
            // The upper limit rises to fit when fit itself exceeds MAX_ZOOM, since clamp needs its
            // bounds in order.
            float next = std::clamp(k * s, fit, std::max(fit, MAX_ZOOM));
            Vec2 d = (*input.pointer - middle) * p;
            // Keeps the photo point under the pointer in place. With centre 1000, the pointer 200
            // physical pixels to the right and a scale going from 1 to 2, the point is 1200 and
            // the new centre 1100, and 1100 + 200 / 2 is 1200 again.
            centre = centre + d / s - d / next;
            s = next;
        }
        centre = centre - input.scroll * (p / s);
    }
    if (input.double_clicked && input.pointer) {
        // The test uses the zoom from before this frame's wheel input. From fit, the clicked point
        // moves to the centre at 100 %, or at fit when that is larger, which the check below turns
        // back into none.
        if (!was_zoomed) {
            centre = centre + (*input.pointer - middle) * (p / s);
            s = std::max(fit, 1.0f);
        } else {
            s = fit;
        }
    }
    if (input.dragged) centre = centre - input.drag_delta * (p / s);
    if (was_zoomed && input.hovered) out.cursor = input.dragged ? window::Cursor::Grabbing : window::Cursor::Grab;

    // At fit the centre returns to the middle of the photo, so earlier pans and the arrow pan have
    // no effect.
    if (s <= fit * 1.001f) {
        zoom.reset();
        centre = photo / 2.0f;
        return out;
    }
    zoom = s;
    auto settle = [&](float c, float size, float view, float pan) {
        // Half the view in photo pixels: 1000 physical pixels at scale 2 give 250, so in a photo
        // 4000 wide the centre stays within 250..3750. A side that fits in the view is centred,
        // which also keeps the bounds of clamp in order.
        float half = view / (2.0f * s);
        if (size <= 2.0f * half) return size / 2.0f;
        return std::clamp(c + pan * p / s, half, size - half);
    };
    centre.x = settle(centre.x, photo.x, frame->view_size.x, arrow.x);
    centre.y = settle(centre.y, photo.y, frame->view_size.y, arrow.y);
    return out;
}

void Viewer::zoom_actual() {
    if (!frame) return;
    zoom = frame->fit_scale * 1.001f < 1.0f ? std::optional<float>(1.0f) : std::nullopt;
}

void Viewer::choose_zoom(std::optional<float> level) {
    if (!level) {
        zoom.reset();
        return;
    }
    if (!frame) {
        zoom = level;
        return;
    }
    zoom = *level > frame->fit_scale * 1.001f ? level : std::nullopt;
}

void Viewer::installed(Vec2 photo) {
    zoom.reset();
    centre = photo / 2.0f;
}

bool original_shown(const window::InputFrame& input) {
    return input.key_down(window::Key::O) && input.modifiers.none();
}

Wheel wheel(const window::InputFrame& input, float page_height) {
    Wheel out;
    for (const window::Event& e : input.events) {
        if (const auto* z = std::get_if<window::ZoomEvent>(&e)) {
            // Factors multiply across the frame's events, so a single zero or non-finite one would
            // spoil the whole product.
            if (std::isfinite(z->factor) && z->factor > 0.0f) out.zoom_factor *= z->factor;
            continue;
        }
        const auto* w = std::get_if<window::WheelEvent>(&e);
        if (w == nullptr) continue;
        Vec2 d{points_of(*w, w->delta.x, page_height), points_of(*w, w->delta.y, page_height)};
        if (w->modifiers.command()) {
            // Ctrl with the wheel is the toolkit's own zoom gesture.
            out.zoom_factor *= std::exp(d.y / 200.0f);
        } else if (w->source == window::WheelSource::Mouse || w->source == window::WheelSource::Unknown) {
            out.zoom_factor *= std::exp(0.004f * d.y);
        } else {
            out.scroll = out.scroll + d;
        }
    }
    return out;
}

ArrowPan arrow_pan(const window::InputFrame& input, Vec2 area) {
    ArrowPan out;
    if (input.modifiers.ctrl || input.modifiers.alt) return out;
    auto held = [&](window::Key k) { return input.key_down(k) ? 1.0f : 0.0f; };
    float dx = held(window::Key::ArrowRight) - held(window::Key::ArrowLeft);
    float dy = held(window::Key::ArrowDown) - held(window::Key::ArrowUp);
    // Opposite arrows cancel out, and then no repaint is asked for.
    if (dx == 0.0f && dy == 0.0f) return out;
    // The cap stops a jump after a slow frame: with a shorter side of 1000 points, one frame pans
    // at most 60 points, or 180 with Shift.
    float dt = std::min(input.dt, 0.1f);
    float speed = input.modifiers.shift ? 1.8f : 0.6f;
    float m = std::min(area.x, area.y);
    out.pan = Vec2{dx, dy} * (dt * m * speed);
    out.repaint = true;
    return out;
}

float detail_factor(float scale) {
    if (scale >= 1.0f) return 1.0f;
    // Rounding the exponent up keeps the render at least as fine as the screen: 0.3 gives 0.5,
    // while 0.25 stays 0.25.
    return std::exp2(std::ceil(std::log2(scale)));
}

std::optional<DetailPlan> detail_plan(const Viewer& viewer, Vec2 photo, const film::params::FilmParams& params,
                                      std::uint32_t seed, std::uint32_t copy_width) {
    if (!viewer.frame || !viewer.zoom) return std::nullopt;
    const float s = *viewer.zoom;
    if (!(s > viewer.frame->fit_scale * 1.01f)) return std::nullopt;
    DetailPlan plan;
    const float f = detail_factor(s);
    plan.factor = f;
    const float L = std::max(photo.x, photo.y);
    const auto Lr = std::uint64_t(std::llround(f * L));
    // The margin is in rendered pixels, as Lr is, so it is added after scaling by f.
    const float m = float(film::adjacency::view_margin(params, film::View{0, 0, Lr, Lr, seed, 1.0f}));

    const Vec2 half = viewer.frame->view_size / (2.0f * s);
    const Vec2 lo{std::max(viewer.centre.x - half.x, 0.0f), std::max(viewer.centre.y - half.y, 0.0f)};
    const Vec2 hi{std::min(viewer.centre.x + half.x, photo.x), std::min(viewer.centre.y + half.y, photo.y)};
    // Bounds round outwards before padding, then stop at the photo's edges: with f 0.5 and a
    // margin of 10, a left edge at 101 becomes 50, then 40, which is photo pixel 80. The lower
    // bound of 0 also keeps the unsigned origin below valid.
    const Vec2 lo_r{std::max(std::floor(f * lo.x) - m, 0.0f), std::max(std::floor(f * lo.y) - m, 0.0f)};
    const Vec2 hi_r{std::min(std::ceil(f * hi.x) + m, f * photo.x), std::min(std::ceil(f * hi.y) + m, f * photo.y)};
    plan.width = std::uint32_t(std::max(std::trunc(hi_r.x - lo_r.x), 1.0f));
    plan.height = std::uint32_t(std::max(std::trunc(hi_r.y - lo_r.y), 1.0f));
    plan.region = Rect{lo_r / f, hi_r / f};

    // The copy serves when it has at least f of the photo's width: a copy 2000 wide of a 6000
    // photo serves f 0.25 but not 0.5.
    plan.from_full = !(f <= float(copy_width) / photo.x);
    const float to_source = plan.from_full ? 1.0f : float(copy_width) / photo.x;
    plan.crop = Rect{plan.region.min * to_source, plan.region.max * to_source};
    plan.view = film::View{std::uint64_t(lo_r.x), std::uint64_t(lo_r.y), Lr, std::uint64_t(std::llround(L)), seed, 1.0f};
    return plan;
}

}  // namespace app::viewer::navigation
