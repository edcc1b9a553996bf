#include "film/halation/source.hpp"

#include <algorithm>
#include <atomic>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace film::halation::source {

namespace {

std::atomic<std::uint64_t> g_next{1};

}  // namespace

Source Source::of_size(image_buf::RgbView image, std::size_t n) {
    Source out;
    const std::size_t w = image.width;
    const std::size_t h = image.height;
    out.longest = std::max(w, h);
    const std::size_t cells_long = std::max<std::size_t>(n, 1);
    out.factor = std::max<std::size_t>((out.longest + cells_long - 1) / cells_long, 1);
    const std::size_t f = out.factor;
    out.width = std::max<std::size_t>((w + f - 1) / f, 1);
    out.height = std::max<std::size_t>((h + f - 1) / f, 1);
    out.cells.assign(out.width * out.height, std::array<float, 6>{});

    const std::size_t cw = out.width;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, (h + f - 1) / f), [&](const auto& range) {
        std::vector<std::array<double, 6>> sums(cw);
        std::vector<std::size_t> counts(cw);
        for (std::size_t j = range.begin(); j != range.end(); ++j) {
            std::fill(sums.begin(), sums.end(), std::array<double, 6>{});
            std::fill(counts.begin(), counts.end(), 0);
            const std::size_t y1 = std::min((j + 1) * f, h);
            for (std::size_t y = j * f; y < y1; ++y) {
                const float* px = image.data + y * w * 3;
                for (std::size_t x = 0; x < w; ++x, px += 3) {
                    const float r = px[0], g = px[1], b = px[2];
                    const float kr = knee(r);
                    const float kg = knee(g);
                    const float white = knee(min_ignoring_nan(min_ignoring_nan(r, g), b));
                    auto& s = sums[x / f];
                    s[RED_KNEE] += kr;
                    s[GREEN_KNEE] += kg;
                    s[RED_WHITE] += kr * white;
                    s[GREEN_WHITE] += kg * white;
                    s[BRIGHT] += std::max(kr, kg);
                    s[LUMA] += 0.2126f * clamp01(r) + 0.7152f * clamp01(g) + 0.0722f * clamp01(b);
                    ++counts[x / f];
                }
            }
            for (std::size_t c = 0; c < cw; ++c) {
                if (counts[c] == 0) continue;
                auto& cell = out.cells[j * cw + c];
                for (std::size_t v = 0; v < 6; ++v) cell[v] = float(sums[c][v] / double(counts[c]));
            }
        }
    });
    out.lit = std::any_of(out.cells.begin(), out.cells.end(), [](const auto& c) { return c[BRIGHT] > 0.0f; });
    out.id = g_next.fetch_add(1);
    return out;
}

}  // namespace film::halation::source
