/*
 * Converts the canvas and background choices to and from their identifiers, works out where a
 * photo goes on the canvas, and builds the finished canvas. Layout::make uses dimensions alone;
 * Layout::compose then copies pixels already scaled to the layout's photo_width x photo_height,
 * since nothing here resamples.
 */
#include "export/instagram.hpp"

#include <algorithm>
#include <stdexcept>
#include <cmath>
#include <cstring>

namespace export_::instagram {

namespace {

constexpr std::uint32_t CANVAS_WIDTH = 1080;

// Rounds half away from zero, in single precision like the rest of the layout.
std::uint32_t round_half_away(float v) { return static_cast<std::uint32_t>(std::max(0.0f, std::round(v))); }

}  // namespace

std::string_view to_text(Canvas canvas) {
    switch (canvas) {
        case Canvas::Portrait3x4: return "portrait3x4";
        case Canvas::Portrait4x5: return "portrait4x5";
    }
    // Reached only by a value outside the enum.
    return "portrait3x4";
}

std::string_view to_text(Background background) {
    switch (background) {
        case Background::White: return "white";
        case Background::Black: return "black";
    }
    return "white";
}

// Must accept the very strings to_text returns, or a stored choice is lost on reading.
std::optional<Canvas> canvas_from_text(std::string_view text) {
    if (text == "portrait3x4") return Canvas::Portrait3x4;
    if (text == "portrait4x5") return Canvas::Portrait4x5;
    return std::nullopt;
}

std::optional<Background> background_from_text(std::string_view text) {
    if (text == "white") return Background::White;
    if (text == "black") return Background::Black;
    return std::nullopt;
}

std::uint32_t canvas_height(Canvas canvas) { return canvas == Canvas::Portrait4x5 ? 1350 : 1440; }

Layout Layout::make(Canvas canvas, std::uint32_t photo_width, std::uint32_t photo_height, float border_percent) {
    Layout out;
    out.width = CANVAS_WIDTH;
    out.height = canvas_height(canvas);
    // std::clamp would let NaN through. The 15% cap makes b at most 162, so the subtractions below
    // cannot wrap.
    float pct = std::isnan(border_percent) ? 0.0f : std::clamp(border_percent, 0.0f, 15.0f);
    const std::uint32_t b = round_half_away(pct * static_cast<float>(CANVAS_WIDTH) / 100.0f);
    const std::uint32_t inner_w = out.width - 2 * b;
    const std::uint32_t inner_h = out.height - 2 * b;
    // A zero side counts as 1, keeping the divisions below defined.
    photo_width = std::max<std::uint32_t>(photo_width, 1);
    photo_height = std::max<std::uint32_t>(photo_height, 1);

    if (photo_width <= inner_w && photo_height <= inner_h) {
        out.photo_width = photo_width;
        out.photo_height = photo_height;
    } else {
        const std::uint32_t longer = std::max(photo_width, photo_height);
        // With a 5% border on 3x4, b is 54 and the inner area 972 x 1332. A 6000 x 4000 photo
        // gives s = 0.162; the search rejects widths above 972 and settles on 972 x 648, at x =
        // 54, y = 396.
        const double s = std::min(static_cast<double>(inner_w) / photo_width,
                                  static_cast<double>(inner_h) / photo_height);
        // The largest long side whose rounded sides fit, found from just
        // above the exact scale downwards.
        auto sides = [&](std::uint32_t n) {
            // Both sides come from one ratio; the floor of 1 keeps a very thin strip's short side
            // from rounding to nothing.
            const float q = static_cast<float>(n) / static_cast<float>(longer);
            return std::pair{std::max<std::uint32_t>(1, round_half_away(q * static_cast<float>(photo_width))),
                             std::max<std::uint32_t>(1, round_half_away(q * static_cast<float>(photo_height)))};
        };
        std::uint32_t chosen = 1;
        for (auto n = static_cast<std::uint32_t>(std::ceil(s * longer)) + 1; n >= 2; --n) {
            auto [w, h] = sides(n);
            if (w <= inner_w && h <= inner_h) {
                chosen = n;
                break;
            }
        }
        auto [w, h] = sides(chosen);
        out.photo_width = w;
        out.photo_height = h;
    }
    // An odd leftover puts the extra pixel on the right or bottom.
    out.x = (out.width - out.photo_width) / 2;
    out.y = (out.height - out.photo_height) / 2;
    return out;
}

std::vector<float> Layout::compose(const std::vector<float>& pixels, Background background) const {
    // The row copies below rely on this size, and on the photo lying inside the canvas as make
    // places it.
    if (pixels.size() != static_cast<std::size_t>(photo_width) * photo_height * 3)
        throw std::logic_error("compose takes pixels of exactly the layout's photo size");
    const float fill = background == Background::White ? 1.0f : 0.0f;
    std::vector<float> canvas(static_cast<std::size_t>(width) * height * 3, fill);
    const std::size_t row = static_cast<std::size_t>(photo_width) * 3;
    for (std::uint32_t r = 0; r < photo_height; ++r) {
        std::memcpy(canvas.data() + (static_cast<std::size_t>(y + r) * width + x) * 3, pixels.data() + r * row,
                    row * sizeof(float));
    }
    return canvas;
}

}  // namespace export_::instagram
