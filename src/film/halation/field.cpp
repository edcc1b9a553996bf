/*
 * Builds the glow field of a photo from its reduced source. Blurs of the highlight and luminance
 * planes give each cell a lamp weight, high beside small lights in dark surroundings and low
 * inside large bright areas. That weight boosts the cell's red and green light, which is then
 * spread by the film base's kernel in one transform. The plane helpers work along rows and return
 * new planes, so work on columns goes through a transpose and a second one back.
 */
#include "film/halation/field.hpp"

#include <algorithm>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "film/halation/fft.hpp"
#include "film/halation/psf.hpp"

namespace film::halation::field {

namespace {

constexpr float LARGE_SIGMA_UM = 400.0f;       // reach of "inside a large bright area"
constexpr float BACKGROUND_SIGMA_UM = 2000.0f; // surroundings whose luminance is the background
constexpr float NEAR_SIGMA_UM = 60.0f;         // how close to a highlight the lamp weight reaches
constexpr float GLOW_FLOOR = 1e-6f;            // below this a glow is transform noise

// Needs t within 0 to 1, so callers clamp first. Outside that range it runs away: t = 2 gives −4.
float smoothstep01(float t) { return t * t * (3.0f - 2.0f * t); }
float clamp01f(float v) { return std::clamp(v, 0.0f, 1.0f); }

template <class Fn>
void each_row(std::size_t rows, std::size_t row_len, Fn&& fn) {
    if (rows == 0) return;
    const std::size_t grain = std::max<std::size_t>(1, 16384 / std::max<std::size_t>(row_len, 1));
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows, grain), [&](const auto& range) {
        for (std::size_t y = range.begin(); y != range.end(); ++y) fn(y);
    });
}

// Per-cell loops over the whole source, in parallel chunks.
template <class Fn>
void each_cell(std::size_t n, Fn&& fn) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384), [&](const auto& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) fn(i);
    });
}

std::size_t rows_of(const Plane& plane, std::size_t row_len) { return row_len == 0 ? 0 : plane.size() / row_len; }

// Three box passes along rows whose cascade approximates a Gaussian of sigma.
Plane box_cascade_rows(Plane plane, std::size_t row_len, float sigma, bool edge) {
    // Picks two odd box widths, b and b + 2, and the number m of passes that use the narrower one,
    // so that the summed variance comes near sigma². For sigma = 20, v is 4800, b drops from 40 to
    // 39 and m rounds from 1.5 to 2. That makes two passes of width 39 and one of width 41.
    const double v = 12.0 * double(sigma) * double(sigma);
    auto b = static_cast<long>(std::floor(std::sqrt(v / 3.0 + 1.0)));
    if (b % 2 == 0) b -= 1;
    const double bd = double(b);
    const long m = std::max(std::lround((v - 3.0 * bd * bd - 12.0 * bd - 9.0) / (-4.0 * bd - 4.0)), 0L);
    for (long i = 0; i < 3; ++i) {
        const auto radius = static_cast<std::size_t>(i < m ? b / 2 : b / 2 + 1);
        plane = box_rows(plane, row_len, radius, edge);
    }
    return plane;
}

}  // namespace

Plane box_rows(const Plane& plane, std::size_t row_len, std::size_t radius, bool edge) {
    Plane out(plane.size());
    const auto w = static_cast<std::ptrdiff_t>(row_len);
    const auto r = static_cast<std::ptrdiff_t>(radius);
    const double norm = 1.0 / double(2 * radius + 1);
    each_row(rows_of(plane, row_len), row_len, [&](std::size_t y) {
        const float* row = plane.data() + y * row_len;
        float* dst = out.data() + y * row_len;
        auto at = [&](std::ptrdiff_t x) -> double {
            if (x >= 0 && x < w) return row[x];
            if (!edge) return 0.0;
            return row[x < 0 ? 0 : w - 1];
        };
        double sum = 0.0;
        // Sums the full window around x = 0 once. Each later step adds the value entering on the
        // right and drops the one leaving on the left, so the cost per cell does not depend on the
        // radius. For the row 3, 6, 9 with radius 1 and edge false, the sums are 9, 18 and 15,
        // giving 3, 6 and 5.
        for (std::ptrdiff_t x = -r; x <= r; ++x) sum += at(x);
        for (std::ptrdiff_t x = 0; x < w; ++x) {
            dst[x] = float(sum * norm);
            sum += at(x + r + 1) - at(x - r);
        }
    });
    return out;
}

Plane blur_rows(const Plane& plane, std::size_t row_len, const std::vector<float>& taps, bool edge) {
    Plane out(plane.size());
    const std::size_t h = taps.size() / 2;
    const std::size_t rows = rows_of(plane, row_len);
    if (rows == 0) return out;
    const std::size_t grain = std::max<std::size_t>(1, 16384 / std::max<std::size_t>(row_len, 1));
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows, grain), [&](const auto& range) {
        // One buffer serves all rows of a task, since each row overwrites both margins and the
        // middle. Padding up front spares the inner loop bounds checks.
        std::vector<float> padded(row_len + 2 * h);
        for (std::size_t y = range.begin(); y != range.end(); ++y) {
            const float* row = plane.data() + y * row_len;
            const float left = edge ? row[0] : 0.0f;
            const float right = edge ? row[row_len - 1] : 0.0f;
            std::fill(padded.begin(), padded.begin() + h, left);
            std::copy(row, row + row_len, padded.begin() + h);
            std::fill(padded.begin() + h + row_len, padded.end(), right);
            float* dst = out.data() + y * row_len;
            std::fill(dst, dst + row_len, 0.0f);
            for (std::size_t j = 0; j < taps.size(); ++j) {
                const float k = taps[j];
                // Starting at offset j makes tap j read the cell at x + j − h, so the middle tap
                // falls on x itself.
                const float* src = padded.data() + j;
                for (std::size_t x = 0; x < row_len; ++x) dst[x] += src[x] * k;
            }
        }
    });
    return out;
}

Plane max_rows(const Plane& plane, std::size_t row_len, std::size_t radius) {
    Plane out(plane.size());
    each_row(rows_of(plane, row_len), row_len, [&](std::size_t y) {
        const float* row = plane.data() + y * row_len;
        float* dst = out.data() + y * row_len;
        for (std::size_t x = 0; x < row_len; ++x) {
            // Clips the window to the row, testing before the subtraction because the indices are
            // unsigned. With radius 2, x = 1 looks at cells 0 to 3.
            const std::size_t x0 = x >= radius ? x - radius : 0;
            const std::size_t x1 = std::min(x + radius + 1, row_len);
            float best = 0.0f;
            for (std::size_t i = x0; i < x1; ++i) best = std::max(best, row[i]);
            dst[x] = best;
        }
    });
    return out;
}

Plane transpose(const Plane& plane, std::size_t row_len, std::size_t rows) {
    Plane out(plane.size());
    constexpr std::size_t B = 64;
    const std::size_t blocks = (rows + B - 1) / B;
    // Each block of source rows fills its own columns of the output, so tasks never write the same
    // element.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks), [&](const auto& range) {
        for (std::size_t blk = range.begin(); blk != range.end(); ++blk) {
            const std::size_t y0 = blk * B, y1 = std::min(y0 + B, rows);
            for (std::size_t x0 = 0; x0 < row_len; x0 += B) {
                const std::size_t x1 = std::min(x0 + B, row_len);
                for (std::size_t y = y0; y < y1; ++y)
                    for (std::size_t x = x0; x < x1; ++x) out[x * rows + y] = plane[y * row_len + x];
            }
        }
    });
    return out;
}

Plane blur(const Plane& plane, std::size_t width, std::size_t height, bool edge, float sigma) {
    // Written as a negated comparison so that a NaN sigma also returns the plane unchanged.
    if (!(sigma >= 0.3f) || width == 0 || height == 0) return plane;
    // The tap count of the direct blur grows with sigma, whereas the box passes cost the same at
    // any width. After the transpose a row is height long, which is why the two dimensions swap.
    if (sigma > 16.0f) {
        Plane p = box_cascade_rows(plane, width, sigma, edge);
        p = transpose(p, width, height);
        p = box_cascade_rows(std::move(p), height, sigma, edge);
        return transpose(p, height, width);
    }
    // Cuts the Gaussian at three sigma: sigma = 2 gives h = 6 and 13 taps. Dividing by the sum
    // makes up for the cut tails, so flat areas keep their level.
    const auto h = static_cast<std::size_t>(std::ceil(3.0f * sigma));
    std::vector<float> taps(2 * h + 1);
    double sum = 0.0;
    for (std::size_t j = 0; j < taps.size(); ++j) {
        const float d = (float(j) - float(h)) / sigma;
        taps[j] = std::exp(-0.5f * d * d);
        sum += taps[j];
    }
    for (float& t : taps) t = float(t / sum);
    Plane p = blur_rows(plane, width, taps, edge);
    p = transpose(p, width, height);
    p = blur_rows(p, height, taps, edge);
    return transpose(p, height, width);
}

std::optional<Field> Field::build(const source::Source& src, const HalationConstants& constants,
                                  params::FilmFormat format) {
    if (!src.lit) return std::nullopt;
    const std::size_t w = src.width, h = src.height, n = w * h;
    // Micrometres of film per source cell, which turns the physical sigmas into cells. A 36000 µm
    // side over 6000 pixels with factor 6 gives 36 µm a cell, so 400 µm is a sigma of about 11
    // cells.
    const float cell_um = params::frame_long_side_um(format) / float(src.longest) * float(src.factor);

    Plane bright(n), dark_luma(n), dark(n), luma(n);
    each_cell(n, [&](std::size_t i) {
        const auto& c = src.cells[i];
        bright[i] = c[source::BRIGHT];
        dark[i] = 1.0f - clamp01f(c[source::BRIGHT]);
        luma[i] = c[source::LUMA];
        // Luminance weighted by darkness. Once blurred and divided by the blurred darkness, it
        // gives the mean luminance of the surroundings without the highlights.
        dark_luma[i] = luma[i] * dark[i];
    });
    const Plane large = blur(bright, w, h, false, LARGE_SIGMA_UM / cell_um);
    const float bg_sigma = BACKGROUND_SIGMA_UM / cell_um;
    const Plane lb = blur(dark_luma, w, h, true, bg_sigma);
    const Plane db = blur(dark, w, h, true, bg_sigma);
    const Plane yb = blur(luma, w, h, true, bg_sigma);
    // These planes are not read again, so their memory is freed before more planes are made.
    dark_luma = Plane();
    dark = Plane();
    luma = Plane();

    const auto reach = static_cast<std::size_t>(std::max(std::ceil(NEAR_SIGMA_UM / cell_um), 1.0f));
    Plane near = blur(bright, w, h, false, NEAR_SIGMA_UM / cell_um);
    // A row maximum followed by a column maximum equals the maximum over a square, so the peak of
    // a blurred light also covers the cells around it.
    near = max_rows(near, w, reach);
    near = transpose(near, w, h);
    near = max_rows(near, h, reach);
    near = transpose(near, h, w);

    Field out;
    out.width = w;
    out.height = h;
    out.factor = src.factor;
    out.longest = src.longest;
    out.cells.resize(n);
    std::vector<double> red(n), green(n);
    each_cell(n, [&](std::size_t i) {
        const float s = smoothstep01(clamp01f((db[i] - 0.02f) / 0.08f));
        // With too little dark area nearby the ratio means little, so between db = 0.10 and 0.02
        // the plain mean luminance takes over. The 0.001 only guards the division, because s is
        // already 0 there.
        const float bg = lb[i] / std::max(db[i], 0.001f) * s + yb[i] * (1.0f - s);
        // Rises as near goes from 0.3 to 0.8, falls with large, and reaches 0 once the background
        // is at 0.15. For near = 0.55, large = 0.2 and bg = 0.09 it is 0.5 × 0.8 × 0.5 = 0.2.
        const float lamp = smoothstep01(clamp01f(2.0f * (near[i] - 0.3f))) * (1.0f - clamp01f(large[i])) *
                           (1.0f - smoothstep01(clamp01f((bg - 0.03f) / 0.120000005f)));
        const auto& c = src.cells[i];
        red[i] = double(c[source::RED_KNEE] + lamp * GAIN_SPREAD * c[source::RED_WHITE]);
        green[i] = double(c[source::GREEN_KNEE] + lamp * GAIN_SPREAD * c[source::GREEN_WHITE]);
        // Kept in the field because apply needs the weight again to take out a pixel's own light.
        out.cells[i][2] = lamp;
    });

    // Only thickness and index shape the spread. The red and green amounts are not used here, so
    // one field serves every halation strength.
    const psf::Rings profile = psf::rings(double(constants.thickness), double(constants.index));
    const psf::Kernel kernel = psf::kernel(*profile, double(cell_um));
    fft::convolve_two(red, green, w, h, kernel.taps, kernel.radius);

    each_cell(n, [&](std::size_t i) {
        const auto r = float(red[i]);
        const auto g = float(green[i]);
        // Rounding in the transform leaves tiny values, some negative, where no light falls. Exact
        // zeros let apply skip such pixels.
        out.cells[i][0] = r < GLOW_FLOOR ? 0.0f : r;
        out.cells[i][1] = g < GLOW_FLOOR ? 0.0f : g;
    });
    return out;
}

}  // namespace film::halation::field
