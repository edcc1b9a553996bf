#pragma once
// The Instagram layout: the whole photo placed, never cropped or enlarged,
// on a portrait canvas 1080 pixels wide with a border of a chosen colour.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace export_::instagram {

enum class Canvas : std::uint8_t {
    Portrait3x4,  // portrait3x4: 1080 x 1440
    Portrait4x5,  // portrait4x5: 1080 x 1350
};

enum class Background : std::uint8_t {
    White,  // white: every channel 1.0
    Black,  // black: every channel 0.0
};

// Stored identifiers, compared exactly on reading.
std::string_view to_text(Canvas canvas);
std::string_view to_text(Background background);
std::optional<Canvas> canvas_from_text(std::string_view text);
std::optional<Background> background_from_text(std::string_view text);

// The canvas's height for its shape (the width is always 1080).
std::uint32_t canvas_height(Canvas canvas);

// Where the photo sits on the canvas.
struct Layout {
    std::uint32_t width = 1080;  // canvas width, always 1080
    std::uint32_t height = 1440; // canvas height, 1440 or 1350
    std::uint32_t photo_width = 0;
    std::uint32_t photo_height = 0;
    std::uint32_t x = 0;  // photo's top-left corner on the canvas, px
    std::uint32_t y = 0;

    bool operator==(const Layout&) const = default;

    // The placement for a photo of this size; the border percentage is
    // clamped to 0..15 (NaN counts as 0). Never fails.
    static Layout make(Canvas canvas, std::uint32_t photo_width, std::uint32_t photo_height,
                       float border_percent);

    // The canvas (width x height interleaved RGB floats) filled with the
    // background and the photo copied in at (x, y). Pixels of another size
    // than photo_width x photo_height are a caller's bug: std::logic_error.
    std::vector<float> compose(const std::vector<float>& pixels, Background background) const;
};

}  // namespace export_::instagram
