#pragma once
// Points and rectangles of the window, in points (logical pixels: a point is
// pixels_per_point physical pixels).
#include <algorithm>

namespace window {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
    friend bool operator==(Vec2, Vec2) = default;
};

// An axis-aligned rectangle from `min` (top left) to `max` (bottom right).
struct Rect {
    Vec2 min;
    Vec2 max;

    static Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
    static Rect from_center_size(Vec2 centre, Vec2 size) { return {centre - size / 2.0f, centre + size / 2.0f}; }

    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 size() const { return {width(), height()}; }
    Vec2 center() const { return {(min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f}; }
    bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    // Whether the two share any point; touching edges count.
    bool intersects(const Rect& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
    }
    Rect intersect(const Rect& o) const {
        return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    }
    Rect expand(float by) const { return {{min.x - by, min.y - by}, {max.x + by, max.y + by}}; }
    Rect shrink(float by) const { return expand(-by); }
    Rect translate(Vec2 d) const { return {min + d, max + d}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace window
