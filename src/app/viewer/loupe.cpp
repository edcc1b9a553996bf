/*
 * Converts between the loupe's area on screen, in points or physical pixels, and the part of the
 * photo it shows, in photo pixels. Centres are stored as fractions of the photo; view turns one
 * into a region, while picked and dragged_centre turn pointer positions and drags back into
 * centres that set_centre can store. Inputs that are zero, negative or not finite are caught
 * before they are used as divisors.
 */
#include "app/viewer/loupe.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace app::loupe {

namespace {

// NaN fails the comparison and infinity fails the second test, so one call covers every unusable
// divisor.
bool positive(float v) { return v > 0.0f && std::isfinite(v); }

// Rounded to a whole number, halves away from zero.
float whole(float v) { return std::round(v); }

// The region's start along one side of the photo.
float start(float side, float region, float centre) {
    // A photo of 300 under a region of 400 starts at -50. This return also ensures that the upper
    // bound of the clamp below is not negative, as std::clamp requires.
    if (side <= region) return whole((side - region) / 2.0f);
    // With side 6000 and region 800, centre 0.5 starts at 2600, while centre 0.02 would give -280
    // and is held at 0.
    return whole(std::clamp(side * centre - region / 2.0f, 0.0f, side - region));
}

}  // namespace

Centre Loupe::centre_of(session::PhotoId photo) const {
    // Uses find because operator[] would add an entry for each photo asked about, and cannot be
    // called in a const method.
    auto it = centres.find(photo);
    return it == centres.end() ? MIDDLE : it->second;
}

void Loupe::set_centre(session::PhotoId photo, Centre centre) {
    // Starting from the current centre lets one bad coordinate keep its old value while the other
    // is updated.
    Centre stored = centre_of(photo);
    for (int i = 0; i < 2; ++i) {
        if (std::isfinite(centre[i])) stored[i] = std::clamp(centre[i], 0.0f, 1.0f);
    }
    centres[photo] = stored;
}

bool Loupe::set_magnification(float m) {
    if (!positive(m)) return false;
    // Out of range is still taken: 500 is stored as 100 and the result is true.
    magnification = std::clamp(m, MIN_MAGNIFICATION, MAX_MAGNIFICATION);
    return true;
}

std::optional<render::Region> region_of(std::array<float, 2> size, float magnification, Centre c, float w,
                                        float h) {
    if (!positive(magnification) || !positive(w) || !positive(h)) return std::nullopt;
    const float rw = size[0] / magnification;
    const float rh = size[1] / magnification;
    // Catches an area size that is zero or not finite, and a division that overflowed.
    if (!positive(rw) || !positive(rh)) return std::nullopt;
    const float x0 = start(w, rw, c[0]);
    const float y0 = start(h, rh, c[1]);
    // Only the left and top are rounded; adding the exact width and height keeps the region's
    // scale equal to the magnification.
    return render::Region{x0, y0, x0 + rw, y0 + rh};
}

std::optional<render::Region> Loupe::view(session::PhotoId photo, float w, float h) const {
    if (!size) return std::nullopt;
    return region_of(*size, magnification, centre_of(photo), w, h);
}

std::optional<Centre> picked(window::Vec2 pointer, window::Vec2 area_centre, float pixels_per_point, float fit,
                             float w, float h) {
    if (!positive(fit) || !positive(pixels_per_point) || !positive(w) || !positive(h)) return std::nullopt;
    // Dividing by fit turns screen pixels into photo pixels. With w 6000, fit 0.2 and 2 pixels per
    // point, a pointer 60 points right of the middle is 600 photo pixels away, so u is 0.6.
    const float u = (w / 2.0f + (pointer.x - area_centre.x) * pixels_per_point / fit) / w;
    const float v = (h / 2.0f + (pointer.y - area_centre.y) * pixels_per_point / fit) / h;
    if (!std::isfinite(u) || !std::isfinite(v)) return std::nullopt;
    return Centre{std::clamp(u, 0.0f, 1.0f), std::clamp(v, 0.0f, 1.0f)};
}

// At 2 pixels per point, 10.3 becomes 21 pixels and so 10.5 points. Without a usable scale the
// value is returned unchanged.
float snapped(float points, float pixels_per_point) {
    if (!positive(pixels_per_point)) return points;
    return std::round(points * pixels_per_point) / pixels_per_point;
}

window::Vec2 area_size(float available_width, float content_height, float pixels_per_point) {
    const float width = positive(available_width) ? available_width : 0.0f;
    const float content = positive(content_height) ? content_height : 0.0f;
    // Width 300 and content 600 allow heights of 200 and 180, so 180 is used.
    const float height = std::min(width * 2.0f / 3.0f, 0.3f * content);
    return {snapped(width, pixels_per_point), snapped(height, pixels_per_point)};
}

Centre dragged_centre(const render::Region& region, window::Vec2 delta, float pixels_per_point, float magnification,
               float w, float h) {
    // An unusable scale gives 0, so the drag moves nothing and the result is the region's own
    // centre.
    const float per_point = positive(pixels_per_point) && positive(magnification) ? pixels_per_point / magnification : 0.0f;
    const float dx = std::isfinite(delta.x) ? delta.x : 0.0f;
    const float dy = std::isfinite(delta.y) ? delta.y : 0.0f;
    // Starts from the region as shown and not from the stored centre, which may lie nearer the
    // edge than the region can follow. The minus sign makes the photo follow the pointer: 50
    // points right at 2 pixels per point and magnification 1 moves the centre 100 photo pixels
    // left.
    const float cx = (region[0] + region[2]) / 2.0f - dx * per_point;
    const float cy = (region[1] + region[3]) / 2.0f - dy * per_point;
    auto fraction = [](float v, float side) {
        const float f = positive(side) ? v / side : 0.5f;
        return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.5f;
    };
    return {fraction(cx, w), fraction(cy, h)};
}

std::string percent_label(float magnification) {
    // {} of a float is its shortest exact form, without ".0" when whole.
    return fmt::format("{} %", magnification * 100.0f);
}

}  // namespace app::loupe
