/*
 * Shrinks a linear image, measures its pixels row by row in parallel, and reduces the results to a
 * handful of statistics. Each row fills its own slice of two shared lists and its own running
 * sums, so the threads need no lock. Once the loop ends, the sums are added in row order and the
 * lists are sorted, so that percentiles can be read by index. The statistics stay unrounded until
 * they are turned into JSON.
 */
#include "suggest/measure.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>
#include <tbb/parallel_for.h>

#include "color_math/color_math.hpp"

namespace suggest::measure {

namespace {

constexpr std::uint32_t MEASURED_SIDE = 512;
constexpr float BLACK = 2.0f / 255.0f;
constexpr float WHITE = 253.0f / 255.0f;
// Pixels must exceed this to get a hue, which also keeps the division by the channel spread in
// hue_sector away from zero.
constexpr float COLOURFUL = 0.1f;
constexpr float MONOCHROME_BELOW = 0.04f;
// Floor for both ends of the range, so that log2 never sees a zero; an all-black image gives
// log2(1) = 0 stops.
constexpr float DARKEST_LUMINANCE = 0.001f;

// What one row adds up to; rows are combined in order, so the sums do not
// depend on how the rows were split between threads.
struct RowSums {
    double colour = 0.0;
    double warmth = 0.0;
    std::size_t black = 0;
    std::size_t white = 0;
    std::array<std::size_t, HUES> hues{};
};

// The entry at round(p × (k − 1)) of a sorted list, halves away from zero.
float at_percentile(const std::vector<float>& sorted, double p) {
    // The list must not be empty, as size() - 1 would wrap around. With 5 entries and p = 0.98,
    // 3.92 rounds to index 4, the last.
    const auto i = static_cast<std::size_t>(std::round(p * double(sorted.size() - 1)));
    return sorted[i];
}

double rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

nlohmann::json number(float value, int decimals) {
    // Widened before rounding, so that the JSON shows 0.13 and not the longer digits of the
    // nearest float.
    const double v = rounded(double(value), decimals);
    if (!std::isfinite(v)) return nullptr;
    return v;
}

}  // namespace

Hue hue_sector(float r, float g, float b) {
    const float hi = std::max({r, g, b});
    const float d = hi - std::min({r, g, b});
    float h = 0.0f;
    // The channels must differ, or d is 0. Red 1, green 0.5, blue 0 gives h = 0.5, then turn = 1,
    // so Yellow.
    if (hi == r) h = (g - b) / d;
    else if (hi == g) h = (b - r) / d + 2.0f;
    else h = (r - g) / d + 4.0f;
    float turn = std::fmod(h + 0.5f, 6.0f);
    // fmod keeps the sign: red 1, green 0, blue 1 gives h = -1 and turn = -0.5, which becomes 5.5,
    // so Magenta.
    if (turn < 0.0f) turn += 6.0f;
    // A tiny negative turn plus 6 can round to exactly 6, which would index past the last sector.
    return static_cast<Hue>(std::min(static_cast<std::size_t>(turn), std::size_t(Magenta)));
}

Measurements measure(const image_buf::RgbImage& image) {
    Measurements out;
    if (image.pixel_count() == 0) return out;
    const image_buf::RgbImage small = image.downscaled(MEASURED_SIDE);
    const std::size_t n = small.pixel_count();
    std::vector<float> luminance(n), colourfulness(n);
    std::vector<RowSums> rows(small.height);

    tbb::parallel_for(std::uint32_t(0), small.height, [&](std::uint32_t y) {
        const float* row = small.row(y);
        RowSums& sums = rows[y];
        const std::size_t base = std::size_t(y) * small.width;
        for (std::uint32_t x = 0; x < small.width; ++x) {
            const float* p = row + std::size_t(x) * 3;
            luminance[base + x] = color_math::luminance(p[0], p[1], p[2]);
            const float r = color_math::linear_to_srgb(p[0]);
            const float g = color_math::linear_to_srgb(p[1]);
            const float b = color_math::linear_to_srgb(p[2]);
            const float lo = std::min({r, g, b, 1.0f});
            const float hi = std::max({r, g, b, 0.0f});
            const float c = hi - lo;
            colourfulness[base + x] = c;
            sums.colour += c;
            sums.warmth += r - b;
            if (hi <= BLACK) ++sums.black;
            if (lo >= WHITE) ++sums.white;
            if (c > COLOURFUL) ++sums.hues[hue_sector(r, g, b)];
        }
    });

    RowSums total;
    for (const RowSums& row : rows) {
        total.colour += row.colour;
        total.warmth += row.warmth;
        total.black += row.black;
        total.white += row.white;
        for (std::size_t h = 0; h < HUES; ++h) total.hues[h] += row.hues[h];
    }
    std::sort(luminance.begin(), luminance.end());
    std::sort(colourfulness.begin(), colourfulness.end());

    const float bright = std::max(at_percentile(luminance, 0.98), DARKEST_LUMINANCE);
    const float dark = std::max(at_percentile(luminance, 0.02), DARKEST_LUMINANCE);
    out.range = std::log2(bright / dark);
    out.lightness_p5 = 100.0f * color_math::y_to_lstar(at_percentile(luminance, 0.05));
    out.lightness_median = 100.0f * color_math::y_to_lstar(at_percentile(luminance, 0.5));
    out.lightness_p95 = 100.0f * color_math::y_to_lstar(at_percentile(luminance, 0.95));
    out.colour_mean = static_cast<float>(total.colour / double(n));
    out.colour_p90 = at_percentile(colourfulness, 0.9);
    // A high percentile instead of the maximum, so that a few stray coloured pixels, up to about
    // 1%, do not make the photo count as colour.
    out.monochrome = at_percentile(colourfulness, 0.99) < MONOCHROME_BELOW;
    out.black = static_cast<float>(double(total.black) / double(n));
    out.white = static_cast<float>(double(total.white) / double(n));
    out.warmth = static_cast<float>(total.warmth / double(n));
    std::size_t colourful = 0;
    for (std::size_t count : total.hues) colourful += count;
    // Shares are of the colourful pixels, not of all: 300 red and 100 blue give 0.75 and 0.25
    // however many grey ones there are.
    for (std::size_t h = 0; h < HUES; ++h)
        out.hues[h] = colourful == 0 ? 0.0f : static_cast<float>(double(total.hues[h]) / double(colourful));
    return out;
}

nlohmann::json Measurements::to_json() const {
    nlohmann::json hue_shares = nlohmann::json::object();
    // Indexed by Hue, so the order must match the enum.
    const char* names[HUES] = {"red", "yellow", "green", "cyan", "blue", "magenta"};
    for (std::size_t h = 0; h < HUES; ++h) hue_shares[names[h]] = number(hues[h], 2);
    return nlohmann::json{
        {"range_stops", number(range, 1)},
        {"lightness", {{"p5", number(lightness_p5, 0)}, {"median", number(lightness_median, 0)},
                       {"p95", number(lightness_p95, 0)}}},
        {"clipped", {{"black", number(black, 3)}, {"white", number(white, 3)}}},
        {"colour", {{"mean", number(colour_mean, 2)}, {"p90", number(colour_p90, 2)}}},
        {"warmth", number(warmth, 2)},
        {"hues", std::move(hue_shares)},
        {"monochrome", monochrome},
    };
}

}  // namespace suggest::measure
