#pragma once
// The tour's geometry and clock, apart from painting: which photo shows and
// how far the next has faded in, when to paint again, the modal's size, the
// part of a photo that fills its area and how the credit line fades.
//
// Each photo stands alone for 4.8 s, then the next fades in over 1.2 s
// (smoothstep); seven photos take 42 s and run on their own, whatever the
// step. With reduced motion the photo follows the step and nothing moves.
#include <cstddef>
#include <optional>

#include "window/geometry.hpp"

namespace app::tour {

inline constexpr double SLOT_SECONDS = 6.0;
inline constexpr double HOLD_SECONDS = 4.8;
inline constexpr double FADE_SECONDS = 1.2;

struct Slide {
    std::size_t current = 0;             // the photo painted at full opacity
    std::size_t next = 1;                // the photo fading in over it
    float fade = 0.0f;                   // 0 to 1: the next photo's opacity
    std::optional<double> repaint_after; // seconds until the next fade begins; none: paint every frame (fading)
    bool repaint = false;                // paint again at all (false with reduced motion)
};

// The slide at `now` for a slideshow begun at `started` (seconds of the
// input clock); with `reduce_motion` the photo of `step`.
Slide slide(double now, double started, bool reduce_motion, std::size_t step);

// The modal's size: the window's content less 48 points each way, between
// 480 × 400 and 820 × 640.
window::Vec2 modal_size(window::Vec2 content);

// The texture coordinates of the part of an image (of aspect `image`,
// width / height) that fills an area of aspect `area` without distortion:
// a wider area keeps the image's top, a narrower one its middle.
window::Rect fill_uv(float area, float image);

// The credit line: its opacity |1 − 2·fade| and whether it names the next
// photo (from the middle of the fade on).
float credit_opacity(float fade);
bool credits_next(float fade);

}  // namespace app::tour
