#pragma once
// The camera line under the photo: the camera and lens names, then chips
// with the aperture, exposure time and ISO, in one line centred under the
// viewer and kept inside its row. When the row is too narrow the lens goes
// first, then the camera; chips are never dropped, and a row too narrow for
// the chips alone shows nothing. Sizes in points, colours premultiplied.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/metadata.hpp"
#include "window/color_image.hpp"
#include "window/geometry.hpp"

namespace app::camera_line {

using window::Color32;
using window::Rect;
using window::Vec2;

inline constexpr float FONT_SIZE = 11.0f;  // proportional, one line

struct Item {
    std::string text;
    bool chip = false;  // outlined box (aperture, exposure, ISO); else a name
    Vec2 text_pos;      // names: left end at the line's middle; chips: the text's centre
    Rect box;           // chips: the outlined box (1-point stroke inside, radius 3)
};

struct Layout {
    std::vector<Item> items;       // names first, then chips; empty when nothing is drawn
    std::size_t names_dropped = 0; // from the end of (camera, lens)
    float width = 0.0f;            // W
    std::optional<Rect> backdrop;  // painted first (radius 4) when the line meets the photo
    Color32 backdrop_color{0, 0, 0, 160};
    Color32 text_color;
    Color32 outline_color;
};

// Measures a text's width at FONT_SIZE.
using Measure = std::function<float(std::string_view)>;

// The layout of `shot` in the bottom row `row`, the photo's visible
// rectangle `photo`, under the viewer's centre `centre_x`, over a
// background of lightness `lightness`, snapped to whole physical pixels.
Layout layout(const metadata::Shot& shot, const Measure& measure, const Rect& row, const Rect& photo, float centre_x,
              float lightness, float pixels_per_point);

}  // namespace app::camera_line
