#pragma once
// The loupe: a region of the primary photo shown at 100 % or 200 % while
// the viewer shows the whole photo. This record holds one centre per photo,
// the magnification and the loupe area's size of this frame; the Loupe
// section (viewer/loupe_section.hpp) draws it, the render request asks
// `view` for the region, the viewer picks centres on the photo.
//
// The loupe is on exactly while `size` is set: the section writes it each
// frame it draws the loupe area and clears it otherwise.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/document/session/undo.hpp"
#include "app/workers/render/job.hpp"
#include "window/geometry.hpp"

namespace app::loupe {

enum class SectionRequest : std::uint8_t {
    Open,   // open the Loupe section (the loupe turns on when it is drawn)
    Close,  // close it (the loupe turns off)
};

using Centre = std::array<float, 2>;  // x from the left, y from the top, 0..1 of the photo

inline constexpr Centre MIDDLE = {0.5f, 0.5f};
// The magnifications the harness may pose (the menu offers 1 and 2); outside
// them a region could overflow to infinity.
inline constexpr float MIN_MAGNIFICATION = 0.01f;
inline constexpr float MAX_MAGNIFICATION = 100.0f;

struct Loupe {
    std::unordered_map<session::PhotoId, Centre> centres;  // a photo without one uses MIDDLE
    float magnification = 1.0f;                            // physical pixels per photo pixel: 1 or 2
    std::optional<std::array<float, 2>> size;              // the area in physical pixels; set while on
    std::optional<SectionRequest> request;                 // taken by the Loupe section's next frame

    bool on() const { return size.has_value(); }
    Centre centre_of(session::PhotoId photo) const;
    // Stores a centre, each coordinate clamped to 0..1; a coordinate that is
    // not finite keeps the stored one.
    void set_centre(session::PhotoId photo, Centre centre);
    // The magnification, clamped to MIN..MAX; a value that is not a positive
    // finite number changes nothing. True when it was taken.
    bool set_magnification(float magnification);

    // The region the loupe shows of photo `photo`, `w` × `h` full-size
    // pixels: left, top, right, bottom in photo pixels, snapped to whole
    // pixels. A photo narrower than the region gets it centred (overhanging
    // both sides); otherwise the region lies around the centre and inside
    // the photo. None while the loupe is off or for a photo without a size.
    std::optional<render::Region> view(session::PhotoId photo, float w, float h) const;
};

// The region rule itself: a loupe area of `size` physical pixels at
// `magnification` around `centre` on a photo of `w` × `h` pixels.
std::optional<render::Region> region_of(std::array<float, 2> size, float magnification, Centre centre, float w,
                                        float h);

// The photo point under the pointer on the viewer at fit, as the loupe's
// centre: u = (w / 2 + (pointer.x - area centre.x) × p / fit) / w, v likewise,
// each clamped to 0..1; none when a value is not finite.
std::optional<Centre> picked(window::Vec2 pointer, window::Vec2 area_centre, float pixels_per_point, float fit,
                             float w, float h);

// The loupe area's size in points for an available width and the window's
// content height: height min(width × 2/3, 0.3 × content), both snapped to
// whole physical pixels. Not finite or negative inputs count as 0.
window::Vec2 area_size(float available_width, float content_height, float pixels_per_point);

// The centre after dragging the area by `delta` points: the region's centre
// moved against the pointer, as fractions of the photo (clamped to 0..1).
Centre dragged_centre(const render::Region& region, window::Vec2 delta, float pixels_per_point, float magnification,
               float w, float h);

// The magnification's label: "{} %" of magnification × 100, shortest form
// ("100 %", "200 %", "150 %", "12.5 %").
std::string percent_label(float magnification);

// A position on screen snapped to whole physical pixels (halves away from zero).
float snapped(float points, float pixels_per_point);

}  // namespace app::loupe
