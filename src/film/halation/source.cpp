#include "film/halation/source.hpp"

#include <algorithm>
#include <atomic>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace film::halation::source {

namespace {

std::atomic<std::uint64_t> g_next{1};

// Adds photo rows y0..y1 (all within one cell row) to that cell row's sums.
// A pixel with red and green at or under the knee (or NaN) adds zero to all
// but its luminance (the knee of its least channel is zero too, and the sums
// never hold −0), so it adds only that: the same sums.
void add_rows(const float* rows, std::size_t y0, std::size_t y1, std::size_t first_row, std::size_t w,
              std::size_t f, std::vector<std::array<double, 6>>& sums, std::vector<std::size_t>& counts) {
    for (std::size_t y = y0; y < y1; ++y) {
        const float* row = rows + (y - first_row) * w * 3;
        for (std::size_t x0 = 0, c = 0; x0 < w; x0 += f, ++c) {
            const std::size_t x1 = std::min(w, x0 + f);
            auto& s = sums[c];
            counts[c] += x1 - x0;
            for (const float* px = row + 3 * x0; px < row + 3 * x1; px += 3) {
                const float r = px[0], g = px[1], b = px[2];
                if (r > KNEE || g > KNEE) {
                    const float kr = knee(r);
                    const float kg = knee(g);
                    const float white = knee(min_ignoring_nan(min_ignoring_nan(r, g), b));
                    s[RED_KNEE] += kr;
                    s[GREEN_KNEE] += kg;
                    s[RED_WHITE] += kr * white;
                    s[GREEN_WHITE] += kg * white;
                    s[BRIGHT] += std::max(kr, kg);
                }
                s[LUMA] += 0.2126f * clamp01(r) + 0.7152f * clamp01(g) + 0.0722f * clamp01(b);
            }
        }
    }
}

void store_row(Source& out, std::size_t j, const std::vector<std::array<double, 6>>& sums,
               const std::vector<std::size_t>& counts) {
    for (std::size_t c = 0; c < out.width; ++c) {
        if (counts[c] == 0) continue;
        auto& cell = out.cells[j * out.width + c];
        for (std::size_t v = 0; v < 6; ++v) cell[v] = float(sums[c][v] / double(counts[c]));
    }
}

}  // namespace

Source Source::of_size(image_buf::RgbView image, std::size_t n) {
    SourceBuilder builder(image.width, image.height, n);
    builder.add(image);
    return std::move(builder).finish();
}

SourceBuilder::SourceBuilder(std::size_t width, std::size_t height, std::size_t n)
    : m_photo_width(width), m_photo_height(height) {
    m_out.longest = std::max(width, height);
    const std::size_t cells_long = std::max<std::size_t>(n, 1);
    m_out.factor = std::max<std::size_t>((m_out.longest + cells_long - 1) / cells_long, 1);
    const std::size_t f = m_out.factor;
    m_out.width = std::max<std::size_t>((width + f - 1) / f, 1);
    m_out.height = std::max<std::size_t>((height + f - 1) / f, 1);
    m_out.cells.assign(m_out.width * m_out.height, std::array<float, 6>{});
    m_sums.assign(m_out.width, std::array<double, 6>{});
    m_counts.assign(m_out.width, 0);
}

void SourceBuilder::add(image_buf::RgbView rows) {
    const std::size_t w = m_photo_width, f = m_out.factor, cw = m_out.width;
    const std::size_t first = m_next_row;
    const std::size_t end = std::min<std::size_t>(first + rows.height, m_photo_height);
    if (end <= first || w == 0) return;
    m_next_row = end;
    // A cell row begun by the last add is carried on with its own sums.
    std::size_t j = first / f;
    if (first % f != 0) {
        const std::size_t y1 = std::min((j + 1) * f, end);
        add_rows(rows.data, first, y1, first, w, f, m_sums, m_counts);
        if (y1 % f != 0 && y1 != m_photo_height) return;
        store_row(m_out, j, m_sums, m_counts);
        ++j;
    }
    // Whole cell rows side by side; the last one may stay open for the next add.
    const std::size_t whole_end = end == m_photo_height ? (end + f - 1) / f : end / f;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(j, std::max(j, whole_end)), [&](const auto& range) {
        std::vector<std::array<double, 6>> sums(cw);
        std::vector<std::size_t> counts(cw);
        for (std::size_t r = range.begin(); r != range.end(); ++r) {
            std::fill(sums.begin(), sums.end(), std::array<double, 6>{});
            std::fill(counts.begin(), counts.end(), 0);
            add_rows(rows.data, r * f, std::min((r + 1) * f, end), first, w, f, sums, counts);
            store_row(m_out, r, sums, counts);
        }
    });
    std::fill(m_sums.begin(), m_sums.end(), std::array<double, 6>{});
    std::fill(m_counts.begin(), m_counts.end(), 0);
    const std::size_t open = std::max(j, whole_end);
    if (open * f < end) add_rows(rows.data, open * f, end, first, w, f, m_sums, m_counts);
}

Source SourceBuilder::finish() && {
    m_out.lit = std::any_of(m_out.cells.begin(), m_out.cells.end(), [](const auto& c) { return c[BRIGHT] > 0.0f; });
    m_out.id = g_next.fetch_add(1);
    return std::move(m_out);
}

}  // namespace film::halation::source
