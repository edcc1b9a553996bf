/*
 * Computes the slideshow's state and the tour's geometry from the arguments alone. Nothing is
 * remembered between frames, so slide must be given the same start time throughout a show.
 */
#include "app/windows/tour/slideshow.hpp"

#include <algorithm>
#include <cmath>

#include "app/windows/tour/tour.hpp"

namespace app::tour {

Slide slide(double now, double started, bool reduce_motion, std::size_t step) {
    Slide s;
    if (reduce_motion) {
        s.current = step % PHOTO_COUNT;
        s.next = (s.current + 1) % PHOTO_COUNT;
        return s;
    }
    // A clock reading before the start counts as zero and shows the first photo.
    const double elapsed = std::max(now - started, 0.0);
    const double slot = std::floor(elapsed / SLOT_SECONDS);
    const double phase = elapsed - SLOT_SECONDS * slot;
    // At 45 s the slot is 7, which wraps round to photo 0 with a phase of 3 s.
    s.current = std::size_t(std::fmod(slot, double(PHOTO_COUNT)));
    s.next = (s.current + 1) % PHOTO_COUNT;
    // At a phase of 5.4 s t is 0.5, and so is the fade.
    const double t = std::clamp((phase - HOLD_SECONDS) / FADE_SECONDS, 0.0, 1.0);
    s.fade = float(t * t * (3.0 - 2.0 * t));
    s.repaint = true;
    if (s.fade <= 0.0f) s.repaint_after = std::max(HOLD_SECONDS - phase, 0.0);
    return s;
}

window::Vec2 modal_size(window::Vec2 content) {
    return {std::clamp(content.x - 48.0f, 480.0f, 820.0f), std::clamp(content.y - 48.0f, 400.0f, 640.0f)};
}

window::Rect fill_uv(float area, float image) {
    // Written as negated comparisons so that NaN also gets the whole image.
    if (!(area > 0.0f) || !(image > 0.0f)) return {{0.0f, 0.0f}, {1.0f, 1.0f}};
    // For an area of 2 and an image of 1.5 the lower edge is at 0.75.
    if (area > image) return {{0.0f, 0.0f}, {1.0f, image / area}};
    const float side = (1.0f - area / image) / 2.0f;
    return {{side, 0.0f}, {1.0f - side, 1.0f}};
}

float credit_opacity(float fade) { return std::clamp(std::fabs(1.0f - 2.0f * fade), 0.0f, 1.0f); }
bool credits_next(float fade) { return fade >= 0.5f; }

}  // namespace app::tour
