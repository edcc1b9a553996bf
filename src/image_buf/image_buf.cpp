#include "image_buf/image_buf.hpp"


#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

namespace image_buf {
namespace {

// ⌊v⌋ as an index, negative (and NaN) products counting as 0.
std::int64_t floor_index(double v) {
    if (!(v > 0.0)) return 0;
    if (v > 9.0e18) return INT64_MAX / 2;
    return static_cast<std::int64_t>(std::floor(v));
}

// The source span [first, end) of output position k, for a resampling that
// starts at `origin` and steps `scale` source pixels a position; never empty.
std::pair<std::int64_t, std::int64_t> span_of(std::uint32_t k, float origin, double scale, std::uint32_t limit) {
    const std::int64_t first = std::min<std::int64_t>(floor_index(origin + scale * k), std::int64_t(limit) - 1);
    const std::int64_t end = std::clamp<std::int64_t>(floor_index(origin + scale * (k + 1)), first + 1, limit);
    return {first, end};
}

struct Spans {
    std::vector<std::int64_t> first, end;
};

Spans spans_of(std::uint32_t count, float origin, double scale, std::uint32_t limit) {
    Spans out{std::vector<std::int64_t>(count), std::vector<std::int64_t>(count)};
    for (std::uint32_t k = 0; k < count; ++k) std::tie(out.first[k], out.end[k]) = span_of(k, origin, scale, limit);
    return out;
}

// One source row's pixels first..end added to an output pixel's sums, left to
// right: every reduction adds in this order, so its sums are the same.
inline void add_run(const float* src, std::int64_t first, std::int64_t end, double sum[3]) {
    for (std::int64_t xx = first; xx < end; ++xx) {
        sum[0] += src[xx * 3];
        sum[1] += src[xx * 3 + 1];
        sum[2] += src[xx * 3 + 2];
    }
}

inline void average_into(float* dst, const double sum[3], double n) {
    dst[0] = float(sum[0] / n);
    dst[1] = float(sum[1] / n);
    dst[2] = float(sum[2] / n);
}

}  // namespace

RgbImage RgbImage::region(std::uint32_t out_w, std::uint32_t out_h, float x, float y, float w, float h) const {
    RgbImage out(out_w, out_h);
    // Nothing to resample from or into: an empty output, or black of the asked size,
    // rather than reading outside the source.
    if (out_w == 0 || out_h == 0 || width == 0 || height == 0 || data.size() < pixel_count() * 3) return out;
    const double sx = double(w) / out_w;
    const double sy = double(h) / out_h;

    // Column spans are the same for every row: work them out once.
    const Spans columns = spans_of(out_w, x, sx, width);
    const std::vector<std::int64_t>& cx0 = columns.first;
    const std::vector<std::int64_t>& cx1 = columns.end;

    const std::size_t grain = std::max<std::size_t>(1, 16384 / out_w);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, out_h, grain), [&](const tbb::blocked_range<std::uint32_t>& rows) {
        for (std::uint32_t j = rows.begin(); j != rows.end(); ++j) {
            const auto [y0, y1] = span_of(j, y, sy, height);
            float* dst = out.row(j);
            for (std::uint32_t i = 0; i < out_w; ++i) {
                double sum[3] = {0, 0, 0};
                for (std::int64_t yy = y0; yy < y1; ++yy) add_run(row(std::uint32_t(yy)), cx0[i], cx1[i], sum);
                average_into(dst + std::size_t(i) * 3, sum, double((y1 - y0) * (cx1[i] - cx0[i])));
            }
        }
    });
    return out;
}

namespace {

// The size downscaled(n) gives a width × height image, when it shrinks it.
std::optional<std::pair<std::uint32_t, std::uint32_t>> shrunk_size(std::uint32_t width, std::uint32_t height,
                                                                   std::uint32_t n) {
    const std::uint32_t longest = std::max(width, height);
    if (n >= longest || width == 0 || height == 0) return std::nullopt;
    const float q = float(n) / float(longest);
    const auto side = [q](std::uint32_t s) {
        return std::max<std::uint32_t>(static_cast<std::uint32_t>(std::round(q * float(s))), 1);
    };
    return std::pair{side(width), side(height)};
}

}  // namespace

RgbImage RgbImage::downscaled(std::uint32_t n) const {
    const auto size = shrunk_size(width, height, n);
    if (!size) return *this;
    return region(size->first, size->second, 0.0f, 0.0f, float(width), float(height));
}

namespace {

// Fixed point of the run reduction's sums: 2^32 steps a unit, values within
// ±256, so the sums of the most pixels an output pixel of a 64-pixel preview
// of a 65,000-pixel photo averages (about 1.5 M) stay within 2^61.
constexpr double FIXED_ONE = 4294967296.0;
constexpr float FIXED_LIMIT = 256.0f;

inline std::int64_t fixed(float v) {
    if (!(v == v)) return 0;
    return static_cast<std::int64_t>(double(std::clamp(v, -FIXED_LIMIT, FIXED_LIMIT)) * FIXED_ONE);
}

}  // namespace

// An output row's sums, and how many of its source pixels are in.
struct RunReduction::State {
    struct Open {
        std::unique_ptr<std::atomic<std::int64_t>[]> sums;  // out_w × 3
        std::atomic<std::uint64_t> pixels{0};
    };

    std::uint32_t width = 0, height = 0;
    bool copy = false;  // the image fits: kept as it is
    RgbImage out;
    std::vector<std::int32_t> column_of, row_of;  // each source column's and row's output one; −1: none
    std::vector<std::uint32_t> columns_count;     // each output column's source columns
    std::vector<std::uint32_t> rows_count;        // each output row's source rows
    std::uint64_t covered = 0;                    // source columns some output column averages
    std::unique_ptr<std::atomic<Open*>[]> open;   // each output row's, from its first pixel to its last
    std::mutex opening;

    ~State() {
        if (!open) return;
        for (std::uint32_t j = 0; j < out.height; ++j) delete open[j].load();
    }

    Open& row(std::size_t j) {
        if (Open* o = open[j].load(std::memory_order_acquire)) return *o;
        std::lock_guard lock(opening);
        if (Open* o = open[j].load(std::memory_order_relaxed)) return *o;
        auto made = std::make_unique<Open>();
        made->sums = std::make_unique<std::atomic<std::int64_t>[]>(std::size_t(out.width) * 3);
        for (std::size_t i = 0; i < std::size_t(out.width) * 3; ++i) made->sums[i].store(0, std::memory_order_relaxed);
        open[j].store(made.get(), std::memory_order_release);
        return *made.release();
    }

    // The row's averages, once its last pixel is in; its sums go.
    void close(std::size_t j, Open& o) {
        float* dst = out.row(std::uint32_t(j));
        for (std::uint32_t i = 0; i < out.width; ++i) {
            const double n = double(rows_count[j]) * double(columns_count[i]);
            for (std::size_t c = 0; c < 3; ++c)
                dst[std::size_t(i) * 3 + c] =
                    float(double(o.sums[std::size_t(i) * 3 + c].load(std::memory_order_relaxed)) / FIXED_ONE / n);
        }
        open[j].store(nullptr, std::memory_order_relaxed);
        delete &o;
    }

    // Pixels x0..x1 of row y.
    void add_row(std::size_t y, std::size_t x0, std::size_t x1, const float* values) {
        const std::int32_t j = row_of[y];
        if (j < 0) return;
        Open* o = nullptr;
        std::uint64_t in = 0;
        for (std::size_t x = x0; x < x1;) {
            const std::int32_t i = column_of[x];
            std::size_t end = x + 1;
            while (end < x1 && column_of[end] == i) ++end;
            if (i >= 0) {
                std::int64_t sum[3] = {0, 0, 0};
                for (std::size_t xx = x; xx < end; ++xx)
                    for (std::size_t c = 0; c < 3; ++c) sum[c] += fixed(values[(xx - x0) * 3 + c]);
                if (!o) o = &row(std::size_t(j));
                for (std::size_t c = 0; c < 3; ++c)
                    o->sums[std::size_t(i) * 3 + c].fetch_add(sum[c], std::memory_order_relaxed);
                in += end - x;
            }
            x = end;
        }
        // The pixel that completes the row closes it: every other adder's
        // sums are in by then (their counts were released after them).
        if (o && o->pixels.fetch_add(in, std::memory_order_acq_rel) + in == std::uint64_t(rows_count[j]) * covered)
            close(std::size_t(j), *o);
    }
};

RunReduction::RunReduction(std::uint32_t width, std::uint32_t height, std::uint32_t n)
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.width = width;
    s.height = height;
    const auto size = shrunk_size(width, height, n);
    s.copy = !size;
    s.out = s.copy ? RgbImage(width, height) : RgbImage(size->first, size->second);
    if (s.copy || s.out.pixel_count() == 0) return;
    // The spans downscaled averages; a source pixel past the last span's end
    // (rounding) is in none, as there.
    auto owners = [](std::uint32_t count, std::uint32_t limit, std::vector<std::int32_t>& of,
                     std::vector<std::uint32_t>& sizes) {
        const Spans spans = spans_of(count, 0.0f, double(limit) / count, limit);
        of.assign(limit, -1);
        sizes.assign(count, 0);
        for (std::uint32_t k = 0; k < count; ++k) {
            for (std::int64_t p = spans.first[k]; p < spans.end[k]; ++p) of[std::size_t(p)] = std::int32_t(k);
            sizes[k] = std::uint32_t(spans.end[k] - spans.first[k]);
        }
    };
    owners(s.out.width, width, s.column_of, s.columns_count);
    owners(s.out.height, height, s.row_of, s.rows_count);
    for (std::uint32_t c : s.columns_count) s.covered += c;
    s.open = std::make_unique<std::atomic<State::Open*>[]>(s.out.height);
    for (std::uint32_t j = 0; j < s.out.height; ++j) s.open[j].store(nullptr, std::memory_order_relaxed);
}

RunReduction::RunReduction(RunReduction&&) noexcept = default;
RunReduction& RunReduction::operator=(RunReduction&&) noexcept = default;
RunReduction::~RunReduction() = default;

void RunReduction::add(std::size_t p0, std::size_t p1, const float* values) {
    State& s = *m_state;
    if (s.width == 0 || p0 >= p1) return;
    assert(p1 <= std::size_t(s.width) * s.height && "pixels inside the image");
    if (s.copy) {
        std::copy(values, values + 3 * (p1 - p0), s.out.data.begin() + std::ptrdiff_t(p0 * 3));
        return;
    }
    if (s.out.pixel_count() == 0) return;
    while (p0 < p1) {
        const std::size_t y = p0 / s.width, x = p0 % s.width;
        const std::size_t n = std::min<std::size_t>(p1 - p0, s.width - x);
        s.add_row(y, x, x + n, values);
        values += n * 3;
        p0 += n;
    }
}

RgbImage RunReduction::finish() && {
    assert([&] {
        for (std::uint32_t j = 0; m_state->open && j < m_state->out.height; ++j)
            if (m_state->open[j].load()) return false;
        return true;
    }() && "every pixel was added");
    return std::move(m_state->out);
}

}  // namespace image_buf
