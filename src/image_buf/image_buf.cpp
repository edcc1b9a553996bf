#include "image_buf/image_buf.hpp"


#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cassert>
#include <cmath>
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

Reduction::Reduction(std::uint32_t width, std::uint32_t height, std::uint32_t n) : m_width(width), m_height(height) {
    const auto size = shrunk_size(width, height, n);
    m_copy = !size;
    m_out = m_copy ? RgbImage(width, height) : RgbImage(size->first, size->second);
    if (m_copy || m_out.pixel_count() == 0) return;
    m_sx = double(width) / m_out.width;
    m_sy = double(height) / m_out.height;
    const Spans columns = spans_of(m_out.width, 0.0f, m_sx, width);
    m_columns_first = columns.first;
    m_columns_end = columns.end;
}

void Reduction::add(std::size_t first, std::span<const float> values) {
    const std::size_t row_values = std::size_t(m_width) * 3;
    const std::size_t count = row_values == 0 ? 0 : values.size() / row_values;
    assert(first == m_next && first + count <= m_height && "rows come in order, each once");
    const std::size_t end = first + count;
    m_next = end;
    if (count == 0) return;
    if (m_copy) {
        std::copy(values.begin(), values.end(), m_out.data.begin() + std::ptrdiff_t(first * row_values));
        return;
    }
    // The output rows whose spans meet these source rows.
    const auto from_output = [&](std::size_t j) { return span_of(std::uint32_t(j), 0.0f, m_sy, m_height); };
    std::size_t j_first = m_open_row.value_or(std::size_t(std::floor(double(first) / m_sy)));
    while (j_first > 0 && std::size_t(from_output(j_first).first) > first) --j_first;
    while (j_first < m_out.height && std::size_t(from_output(j_first).second) <= first) ++j_first;
    std::size_t j_end = j_first;
    while (j_end < m_out.height && std::size_t(from_output(j_end).first) < end) ++j_end;

    const std::uint32_t out_w = m_out.width;
    std::optional<std::size_t> still_open;
    std::vector<double> carried;
    const std::size_t grain = std::max<std::size_t>(1, 16384 / out_w);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(j_first, j_end, grain), [&](const tbb::blocked_range<std::size_t>& js) {
        std::vector<double> sums;
        for (std::size_t j = js.begin(); j != js.end(); ++j) {
            const auto [y0, y1] = from_output(j);
            // A row begun in an earlier band goes on from its sums.
            if (m_open_row == j) {
                sums = std::move(m_open_sums);
            } else {
                sums.assign(std::size_t(out_w) * 3, 0.0);
            }
            const std::int64_t top = std::max<std::int64_t>(y0, std::int64_t(first));
            const std::int64_t bottom = std::min<std::int64_t>(y1, std::int64_t(end));
            for (std::uint32_t i = 0; i < out_w; ++i) {
                double* sum = sums.data() + std::size_t(i) * 3;
                for (std::int64_t yy = top; yy < bottom; ++yy)
                    add_run(values.data() + std::size_t(yy - std::int64_t(first)) * row_values, m_columns_first[i],
                            m_columns_end[i], sum);
            }
            if (std::size_t(y1) > end) {
                // Only the last row of the range can reach past these rows.
                still_open = j;
                carried = std::move(sums);
                continue;
            }
            float* dst = m_out.row(std::uint32_t(j));
            for (std::uint32_t i = 0; i < out_w; ++i)
                average_into(dst + std::size_t(i) * 3, sums.data() + std::size_t(i) * 3,
                             double((y1 - y0) * (m_columns_end[i] - m_columns_first[i])));
        }
    });
    m_open_row = still_open;
    m_open_sums = std::move(carried);
}

RgbImage Reduction::finish() && {
    assert(m_next == m_height && "every row was added");
    return std::move(m_out);
}

}  // namespace image_buf
