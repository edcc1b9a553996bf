/*
 * Averages blocks of source pixels in linear light to make small copies of one photo at several
 * sizes. load_downscaled reads a stage and passes it to shrink, which either works band by band or
 * moves the stage into slow for a full conversion. On the band route each band becomes floats, is
 * linearised in place and is added to the sums of every requested copy before the next band
 * overwrites the buffer. The spans fixed when a Shrink is made decide which pixels each output
 * pixel gathers, and its sums carry over between bands, so a band may end inside an output row;
 * finish then divides by area.
 */
#include "decode/shrink.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "decode/profile.hpp"
#include "i18n/i18n.hpp"

namespace decode::shrink {
namespace {

// The value must not be negative, since the result is unsigned: 2.5 gives 3 and 0.4 gives 0.
std::uint32_t round_half_away(float v) { return static_cast<std::uint32_t>(std::round(v)); }

// Cuts `source` pixels into `out` neighbouring ranges whose lengths differ when the ratio is not
// whole: 5 pixels into 2 give s = 2.5 and the ranges 0..2 and 2..5. One range's end and the next
// one's start come from the same product, so they meet without overlap.
std::vector<Span> spans(std::uint32_t source, std::uint32_t out) {
    const float s = static_cast<float>(source) / static_cast<float>(out);
    std::vector<Span> v(out);
    for (std::uint32_t i = 0; i < out; ++i) {
        auto start = std::min(static_cast<std::uint32_t>(static_cast<float>(i) * s), source - 1);
        auto end = std::min(static_cast<std::uint32_t>(static_cast<float>(i + 1) * s), source);
        // At least one pixel per span, so the area that finish() divides by cannot be zero.
        v[i] = Span{start, std::max(end, start + 1)};
    }
    return v;
}

// Integer samples without alpha in full-range sRGB coding pass, as long as the profile needs no
// engine transform. The Fallback form passes too, because apply() handles it with the sRGB curve.
bool fast_path_possible(const Stage::Encoded& e, const Linearize& lin) {
    const Pixels& p = e.pixels;
    return !p.has_alpha() && p.format() != Samples::f32 && lin.form != Linearize::Form::Engine &&
           p.cicp.transfer == 13 && p.cicp.full_range;
}

// Converts rows [y0, y0 + rows) of the samples to float RGB.
template <class V>
void band_to_float(const V& in, const Pixels& p, std::uint32_t y0, std::uint32_t rows, float scale,
                   std::span<float> out) {
    const std::size_t ch = static_cast<std::size_t>(p.channels);
    const bool grey = p.channels == Channels::gray;
    // Tasks of eight rows, rounded up: 20 rows give three strips, the last covering rows 16 to 19.
    const std::uint32_t strips = (rows + 7) / 8;
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, strips, 1), [&](const auto& r) {
        for (std::uint32_t s = r.begin(); s < r.end(); ++s) {
            const std::uint32_t a = s * 8, b = std::min(rows, a + 8);
            for (std::uint32_t y = a; y < b; ++y) {
                // The source is indexed by photo row and the destination by row within the band,
                // so only the source adds y0.
                const auto* src = in.data() + (std::size_t(y0 + y) * p.width) * ch;
                float* dst = out.data() + std::size_t(y) * p.width * 3;
                // Grey is repeated into three channels because apply() and the sums both expect
                // RGB triples.
                if (grey) {
                    for (std::uint32_t x = 0; x < p.width; ++x)
                        dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = static_cast<float>(src[x]) * scale;
                } else {
                    for (std::uint32_t x = 0; x < p.width; ++x)
                        for (int c = 0; c < 3; ++c) dst[x * 3 + c] = static_cast<float>(src[x * ch + c]) * scale;
                }
            }
        }
    });
}

// Adds the band's pixels into every output pixel whose spans meet the band.
void accumulate(Shrink& s, std::span<const float> band, std::uint32_t width, std::uint32_t y0, std::uint32_t y1) {
    // The work is split by output row, not by source row: a task writes only the sums of its own
    // rows, so no locking is needed.
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, s.height_out, 16), [&](const auto& r) {
        for (std::uint32_t j = r.begin(); j < r.end(); ++j) {
            const Span rs = s.rows[j];
            // Only the part of the span inside this band is added now. A span 6..10 takes rows 6
            // and 7 from a band 0..8 and rows 8 and 9 from the next one.
            const std::uint32_t a = std::max(rs.start, y0), b = std::min(rs.end, y1);
            if (a >= b) continue;
            float* out = s.sums.data() + std::size_t(j) * s.width_out * 3;
            for (std::uint32_t y = a; y < b; ++y) {
                const float* row = band.data() + std::size_t(y - y0) * width * 3;
                for (std::uint32_t i = 0; i < s.width_out; ++i) {
                    const Span cs = s.cols[i];
                    float r0 = 0, g0 = 0, b0 = 0;
                    for (std::uint32_t x = cs.start; x < cs.end; ++x) {
                        r0 += row[x * 3];
                        g0 += row[x * 3 + 1];
                        b0 += row[x * 3 + 2];
                    }
                    out[i * 3] += r0;
                    out[i * 3 + 1] += g0;
                    out[i * 3 + 2] += b0;
                }
            }
        }
    });
}

// Takes over the stage, converts the whole photo and scales each copy from that one image, so it
// also serves sides at or above the photo's size.
util::Result<Copies, std::string> slow(Stage stage, const std::filesystem::path& path,
                                       const std::vector<std::uint32_t>& sides) {
    auto full = std::move(stage).finish(path, always());
    if (!full) return util::fail(std::move(full.error()));
    // An empty result would mean the reading was stopped, which always() does not ask for; it is
    // reported as an error rather than dereferenced.
    if (!*full) return util::fail(std::string(never_stopped));
    const image_buf::RgbImage& image = **full;
    Copies out;
    out.width = image.width;
    out.height = image.height;
    for (std::uint32_t n : sides) out.copies.push_back(image.downscaled(n));
    return out;
}

}  // namespace

// For n = 256 and 4,000 × 3,000, q is 0.064 and the copy is 256 × 192. At 10,000 × 10 the short
// side would round to 0 and is raised to 1. The longer side must not be zero.
std::pair<std::uint32_t, std::uint32_t> copy_size(std::uint32_t n, std::uint32_t width, std::uint32_t height) {
    const float q = static_cast<float>(n) / static_cast<float>(std::max(width, height));
    return {std::max<std::uint32_t>(round_half_away(q * static_cast<float>(width)), 1),
            std::max<std::uint32_t>(round_half_away(q * static_cast<float>(height)), 1)};
}

// The zero test comes first because copy_size and spans divide by these sizes. A side of 0 is
// accepted and gives a single pixel.
std::optional<Shrink> Shrink::new_(std::uint32_t n, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || n >= std::max(width, height)) return std::nullopt;
    Shrink s;
    std::tie(s.width_out, s.height_out) = copy_size(n, width, height);
    s.cols = spans(width, s.width_out);
    s.rows = spans(height, s.height_out);
    s.sums.assign(std::size_t(s.width_out) * s.height_out * 3, 0.0f);
    return s;
}

void Shrink::add(std::span<const float> band, std::uint32_t width, std::uint32_t y0, std::uint32_t y1) {
    accumulate(*this, band, width, y0, y1);
}

void Shrink::add_placed(std::span<const float> band, std::uint32_t width, std::uint32_t rows, const Grid& at) {
    // A grid without gaps from column 0 is treated as whole rows, so `width` must then be the full
    // photo width: add() reads every column the spans name.
    if (at.x0 == 0 && at.dx == 1 && at.dy == 1) {
        add(band, width, at.first, at.first + rows);
        return;
    }
    if (width == 0 || rows == 0) return;
    // The output column of each of the band's pixels, and the runs of band
    // rows that fall in one output row (a task each: no two write one sum).
    std::vector<std::uint32_t> col_of(width);
    // Columns only grow with k, so i moves forward and the search is one pass. With spans 0..2 and
    // 2..5, x0 = 1 and dx = 2, pixels 0 and 1 (columns 1 and 3) go to outputs 0 and 1.
    for (std::uint32_t k = 0, i = 0; k < width; ++k) {
        const std::uint32_t x = at.x0 + k * at.dx;
        while (i + 1 < cols.size() && cols[i].end <= x) ++i;
        col_of[k] = i;
    }
    struct Run {
        std::uint32_t out_row, begin, end;
    };
    std::vector<Run> runs;
    for (std::uint32_t r = 0, j = 0; r < rows; ++r) {
        const std::uint32_t y = at.first + r * at.dy;
        while (j + 1 < this->rows.size() && this->rows[j].end <= y) ++j;
        // A new run starts when the output row changes. With row spans 0..2 and 2..5, first = 0
        // and dy = 2, band rows 0, 1, 2 form the runs 0..1 and 1..3.
        if (runs.empty() || runs.back().out_row != j) runs.push_back({j, r, r});
        runs.back().end = r + 1;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, runs.size(), 1), [&](const auto& range) {
        for (std::size_t q = range.begin(); q < range.end(); ++q) {
            float* out = sums.data() + std::size_t(runs[q].out_row) * width_out * 3;
            for (std::uint32_t r = runs[q].begin; r < runs[q].end; ++r) {
                const float* in = band.data() + std::size_t(r) * width * 3;
                for (std::uint32_t k = 0; k < width; ++k)
                    for (int c = 0; c < 3; ++c) out[col_of[k] * 3 + c] += in[k * 3 + c];
            }
        }
    });
}

// Divides by the full span area, not by a count of pixels added, so the result is an average only
// after every source row has been added once.
image_buf::RgbImage Shrink::finish() const {
    image_buf::RgbImage out(width_out, height_out);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, height_out, 16), [&](const auto& r) {
        for (std::uint32_t j = r.begin(); j < r.end(); ++j) {
            const float rows_n = static_cast<float>(rows[j].end - rows[j].start);
            for (std::uint32_t i = 0; i < width_out; ++i) {
                const float area = rows_n * static_cast<float>(cols[i].end - cols[i].start);
                const std::size_t k = (std::size_t(j) * width_out + i) * 3;
                for (int c = 0; c < 3; ++c) out.data[k + c] = sums[k + c] / area;
            }
        }
    });
    return out;
}

util::Result<Copies, std::string> shrink(Stage stage, const std::filesystem::path& path,
                                         const std::vector<std::uint32_t>& sides, std::size_t budget) {
    try {
        // `encoded` and `p` point into `stage`, so they must not be read after the stage has been
        // moved into slow.
        auto* encoded = std::get_if<Stage::Encoded>(&stage.form);
        if (!encoded) return slow(std::move(stage), path, sides);
        const Pixels& p = encoded->pixels;
        Linearize lin = Linearize::of(encoded->icc);
        std::vector<Shrink> shrinks;
        for (std::uint32_t n : sides) {
            auto s = Shrink::new_(n, p.width, p.height);
            // One side that is not below the longest side sends the whole request to slow,
            // including the copies already prepared.
            if (!s) return slow(std::move(stage), path, sides);
            shrinks.push_back(std::move(*s));
        }
        if (!fast_path_possible(*encoded, lin)) return slow(std::move(stage), path, sides);

        // The budget counts pixels: 2,097,152 at a width of 4,000 gives 524 rows. A photo wider
        // than the budget still gets one row per band.
        const std::uint32_t band_rows = static_cast<std::uint32_t>(std::max<std::size_t>(1, budget / p.width));
        // One band buffer serves every band: each value is written by the
        // conversion before it is read, so it needs no clearing, and the pages
        // are touched once instead of once per band.
        SampleVec<float> storage(std::size_t(p.width) * std::min(band_rows, p.height) * 3);
        for (std::uint32_t y0 = 0; y0 < p.height; y0 += band_rows) {
            const std::uint32_t rows = std::min(band_rows, p.height - y0);
            const std::span<float> band(storage.data(), std::size_t(p.width) * rows * 3);
            // The sample type chooses the scale that brings its largest value to 1: 8-bit 128
            // becomes about 0.502.
            std::visit(
                [&](const auto& samples) {
                    using T = typename std::decay_t<decltype(samples)>::value_type;
                    if constexpr (!std::is_same_v<T, float>)  // float samples take the slow path
                        band_to_float(samples, p, y0, rows,
                                      std::is_same_v<T, std::uint8_t> ? 1.0f / 255.0f : 1.0f / 65535.0f, band);
                },
                p.samples);
            // Linearising must come before the sums, because averaging coded values would give
            // wrong brightness.
            lin.apply(band);
            for (Shrink& s : shrinks) accumulate(s, band, p.width, y0, y0 + rows);
        }
        Copies out;
        out.width = p.width;
        out.height = p.height;
        for (const Shrink& s : shrinks) out.copies.push_back(s.finish());
        return out;
    } catch (const std::bad_alloc&) {
        // Also covers running out of memory inside slow, which is called within the same try
        // block.
        return util::fail(std::string(i18n::text(too_large_key)));
    }
}

util::Result<Copies, std::string> load_downscaled(const std::filesystem::path& path,
                                                  const std::vector<std::uint32_t>& sides) {
    auto stage = read_while(path, always());
    if (!stage) return util::fail(std::move(stage.error()));
    if (!*stage) return util::fail(std::string(never_stopped));
    return shrink(std::move(**stage), path, sides);
}

}  // namespace decode::shrink
