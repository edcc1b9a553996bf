#pragma once
// The viewer's navigation: how much the photo in view is magnified, which
// photo point sits at the centre of the area, the split comparison and the
// original, and how pointer, wheel, double clicks, drags, arrow keys, the
// zoom menu and the zoom commands change them.
//
// Scales are physical pixels per full-resolution photo pixel (1.0 is
// "100 %"). The fit scale leaves at least 16 points around the photo:
//   fit = min(max(W - 32, 1) * p / S.w, max(H - 32, 1) * p / S.h)
// with W × H the area in points, p the pixels per point and S the photo's
// size. `zoom` none means the photo is shown at fit.
#include <array>
#include <cstdint>
#include <optional>

#include "film/film.hpp"
#include "film/params.hpp"
#include "window/context.hpp"
#include "window/geometry.hpp"
#include "window/input.hpp"

namespace app::viewer::navigation {

using window::Rect;
using window::Vec2;

// The fixed zoom levels.
inline constexpr std::array<float, 5> ZOOM_LEVELS = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
inline constexpr float MAX_ZOOM = 4.0f;

// What the viewer measured in the last frame that showed one photo.
struct Frame {
    Vec2 view_size;         // the area in physical pixels, rounded to whole numbers
    float fit_scale = 1.0f;

    friend bool operator==(const Frame&, const Frame&) = default;
};

// The fit scale of a photo of `photo` pixels in an area of `area` points.
float fit_scale(Vec2 area, float pixels_per_point, Vec2 photo);
// The frame of that area and photo.
Frame frame_of(Vec2 area, float pixels_per_point, Vec2 photo);

// This frame's pointer input on the viewer's area, as the viewer reads it
// from the toolkit.
struct NavInput {
    bool hovered = false;            // the pointer is over the area
    std::optional<Vec2> pointer;     // points; none when unknown
    float zoom_factor = 1.0f;        // wheel and pinch zoom of the frame (see `wheel`)
    Vec2 scroll;                     // points to pan by (trackpad scrolling)
    bool double_clicked = false;     // with the primary button
    bool dragged = false;            // the area is being dragged
    Vec2 drag_delta;                 // points the pointer moved while dragging
};

// What navigate() asks of the window.
struct NavOutcome {
    std::optional<window::Cursor> cursor;  // the pointer's shape over the area, when it has one
};

struct Viewer {
    std::optional<double> waiting_since;  // interface time since which the viewer is busy
    std::optional<float> zoom;            // the scale when zoomed; none at fit
    Vec2 centre;                          // photo pixels shown at the area's centre
    std::optional<float> split;           // the divider, a fraction of the area's width; none: off
    std::optional<Frame> frame;           // measured by the viewer each frame
    bool show_original = false;           // toggled by ToggleOriginal
    bool original_held = false;           // the Original button is held this frame

    // The scale in use: zoom, else fit (1 before any frame).
    float scale() const;
    bool zoomed() const { return zoom.has_value(); }

    // One step through fit and the zoom levels above it (ZoomIn, ZoomOut).
    // Nothing before the first frame, or when there is no level that way.
    void zoom_step(bool up);

    // Applies this frame's input on `rect` (points) for a photo of `photo`
    // pixels; `arrow_pan` (points) comes from arrow_pan(). Nothing before
    // the first frame.
    NavOutcome navigate(const NavInput& input, Rect rect, float pixels_per_point, Vec2 photo, Vec2 arrow_pan);

    // The commands (for a single photo shown, which the caller checks).
    void zoom_fit() { zoom.reset(); }
    // 100 %, unless the photo already fits at 100 % or more.
    void zoom_actual();
    void toggle_split() { split = split ? std::nullopt : std::optional<float>(0.5f); }
    void toggle_original() { show_original = !show_original; }
    // The zoom menu's choice, and the harness's zoom: a level s zooms to s
    // when s > fit × 1.001, else shows the photo at fit. Before the first
    // frame the level is taken as it is.
    void choose_zoom(std::optional<float> level);
    // A new photo in view: at fit, centred; split and original stay.
    void installed(Vec2 photo);
    // Escape: split off, original off.
    void escape() {
        split.reset();
        show_original = false;
    }
};

// The original is shown while O is held with no modifier (the caller asks
// only while no text field wants the keyboard).
bool original_shown(const window::InputFrame& input);

// The wheel input of a frame: the zoom factor (pinches, Ctrl with the wheel
// at exp(Δy / 200), and mouse wheels, or wheels of unknown source, without
// Ctrl at exp(0.004 × Δy): one line of 40 points zooms by about 1.17) and
// the scroll of trackpads and their momentum without Ctrl, in points. A
// page counts as `page_height` points.
struct Wheel {
    float zoom_factor = 1.0f;
    Vec2 scroll;
};
Wheel wheel(const window::InputFrame& input, float page_height);

// The arrow-key pan of a zoomed photo, in points: each arrow held without
// Ctrl or Alt counts (right − left, down − up); the view travels 0.6 area
// sizes a second (1.8 with Shift), with dt at most 0.1 s. `repaint` is true
// while an arrow moves the view. The caller decides whether arrows belong
// to the viewer now (zoomed, no text field or dialog wants them).
struct ArrowPan {
    Vec2 pan;
    bool repaint = false;
};
ArrowPan arrow_pan(const window::InputFrame& input, Vec2 area_points);

// The detail render of a zoomed photo (scale s above fit × 1.01): the
// region of the photo the screen shows, padded by the film's blur margin,
// rendered at full resolution or at the coarsest power-of-two reduction
// that still gives a rendered pixel per physical pixel.
struct DetailPlan {
    float factor = 1.0f;              // f: 1, or 2^ceil(log2 s) below 1
    Rect region;                      // photo pixels covered
    std::uint32_t width = 1;          // output size in rendered pixels
    std::uint32_t height = 1;
    bool from_full = false;           // render from the full image (else the viewer copy)
    Rect crop;                        // the rectangle of that source, in its own pixels
    film::View view;                  // origin in rendered pixels, long sides, seed, scale 1

    friend bool operator==(const DetailPlan&, const DetailPlan&) = default;
};
// f for a scale.
float detail_factor(float scale);
// None when not zoomed enough (or before the first frame).
std::optional<DetailPlan> detail_plan(const Viewer& viewer, Vec2 photo, const film::params::FilmParams& params,
                                      std::uint32_t seed, std::uint32_t copy_width);

}  // namespace app::viewer::navigation
