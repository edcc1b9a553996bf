#pragma once
// A photo reduced to a few statistics of its tones and colours: all that the
// stock suggestions know of it (nothing here recognises what it shows). The
// same image always gives the same numbers.
//
// "Display" values are the sRGB encodings of the linear channels (clamped
// to 0..1 first); luminance is taken from the linear values as they are.
#include <array>

#include <nlohmann/json_fwd.hpp>

#include "image_buf/image_buf.hpp"

namespace suggest::measure {

// The hue sectors, 60° each, centred on these hues.
enum Hue : std::size_t {
    Red,      // within 30° of red
    Yellow,
    Green,
    Cyan,
    Blue,
    Magenta,
    HUES,
};

struct Measurements {
    float range = 0.0f;             // stops between the 2nd and 98th percentile of luminance
    float lightness_p5 = 0.0f;      // L* (0..100) of the luminance at the 5th percentile
    float lightness_median = 0.0f;  // ... at the 50th
    float lightness_p95 = 0.0f;     // ... at the 95th
    float black = 0.0f;             // share of pixels whose brightest display channel is <= 2/255
    float white = 0.0f;             // share of pixels whose darkest display channel is >= 253/255
    float colour_mean = 0.0f;       // mean colourfulness (display max - min), 0..1
    float colour_p90 = 0.0f;        // colourfulness at the 90th percentile
    float warmth = 0.0f;            // mean display red minus blue, -1..1
    std::array<float, HUES> hues{}; // shares of the colourful pixels (> 0.1) by sector; all 0 when none
    bool monochrome = true;         // colourfulness at the 99th percentile below 0.04

    // {"clipped": {black, white}, "colour": {mean, p90}, "hues": {...},
    //  "lightness": {p5, median, p95}, "monochrome", "range_stops", "warmth"},
    // rounded to 3, 2, 2, 0, -, 1 and 2 decimals; a value that is not finite
    // is null.
    nlohmann::json to_json() const;
};

// The sector of a colourful pixel's display values: its hue in sixths of a
// turn (from the largest channel, red tested first, then green), plus a half,
// taken modulo 6 and cut to a whole sector. A hue on a boundary (30°, 90°...)
// falls in the later sector.
Hue hue_sector(float r, float g, float b);

// The measurements of a linear image, taken on a copy reduced to at most 512
// pixels on its long side (at most 262,144 pixels). An image without pixels
// gives the defaults above.
Measurements measure(const image_buf::RgbImage& image);

}  // namespace suggest::measure
