#include "film/grain/noise.hpp"

#include <algorithm>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "film/grain/parallel.hpp"

namespace film::grain::noise {

namespace {

// Abramowitz–Stegun 7.1.26, in f32 as the GPU side computes it.
float erf_as(float x) {
    const float sign = x < 0.0f ? -1.0f : 1.0f;
    const float a = std::fabs(x);
    const float t = 1.0f / (1.0f + 0.3275911f * a);
    const float poly =
        t * (0.2548296f + t * (-0.2844967f + t * (1.4214137f + t * (-1.4531521f + t * 1.0614054f))));
    return sign * (1.0f - poly * std::exp(-a * a));
}

float phi(float z) { return (1.0f + erf_as(z / 1.41421356f)) * 0.5f; }

double sum_of_squares(const Kernel& k) {
    double s = 0.0;
    for (float v : k) s += double(v) * double(v);
    return s;
}

// dst[x] += k × src[x] over n values; the hot loop of every blur, kept
// apart with unaliased pointers so it vectorises.
[[gnu::always_inline]] inline void madd(float* __restrict dst, const float* __restrict src, float k, std::size_t n) {
    for (std::size_t x = 0; x < n; ++x) dst[x] += k * src[x];
}

// Four taps in one pass, added in tap order as four madd calls would.
[[gnu::always_inline]] inline void madd4(float* __restrict dst, const float* __restrict a, const float* __restrict b,
                                         const float* __restrict c, const float* __restrict d, const float* k,
                                         std::size_t n) {
    const float k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3];
    for (std::size_t x = 0; x < n; ++x) {
        float v = dst[x];
        v += k0 * a[x];
        v += k1 * b[x];
        v += k2 * c[x];
        v += k3 * d[x];
        dst[x] = v;
    }
}

// dst[x] = k × src[x]: the first tap, in place of clearing dst and adding it.
[[gnu::always_inline]] inline void mul(float* __restrict dst, const float* __restrict src, float k, std::size_t n) {
    for (std::size_t x = 0; x < n; ++x) dst[x] = k * src[x];
}

// Columns per step of the tap loops: a slice of the output row stays in L1
// while every tap is added to it.
constexpr std::size_t SLICE = 512;

// dst[x] = Σ_j k[j] × src_j[x] over n values, taps in order, a slice at a time;
// src(j) gives tap j's input row.
template <class Src>
[[gnu::always_inline]] inline void taps_sum(float* dst, std::size_t n, const Kernel& k, Src&& src) {
    for (std::size_t x0 = 0; x0 < n; x0 += SLICE) {
        const std::size_t len = std::min(SLICE, n - x0);
        mul(dst + x0, src(std::size_t(0)) + x0, k[0], len);
        std::size_t j = 1;
        for (; j + 4 <= k.size(); j += 4)
            madd4(dst + x0, src(j) + x0, src(j + 1) + x0, src(j + 2) + x0, src(j + 3) + x0, k.data() + j, len);
        for (; j < k.size(); ++j) madd(dst + x0, src(j) + x0, k[j], len);
    }
}

// One row of the clamped blur: the interior without index clamps, the r
// pixels at each end clamped. Every output sums its taps in tap order.
[[gnu::always_inline]] inline void blur_row_clamped(const float* src, float* dst, std::size_t width, const Kernel& k) {
    const std::ptrdiff_t w = std::ptrdiff_t(width);
    const std::ptrdiff_t r = std::ptrdiff_t(k.size() / 2);
    const std::ptrdiff_t taps = std::ptrdiff_t(k.size());
    const std::ptrdiff_t lo = std::min(r, w);
    const std::ptrdiff_t hi = std::max(lo, w - r);
    auto clamped = [&](std::ptrdiff_t x) {
        float acc = 0.0f;
        for (std::ptrdiff_t j = 0; j < taps; ++j) {
            const std::ptrdiff_t xi = std::clamp<std::ptrdiff_t>(x + j - r, 0, w - 1);
            acc += k[j] * src[xi];
        }
        dst[x] = acc;
    };
    for (std::ptrdiff_t x = 0; x < lo; ++x) clamped(x);
    if (hi > lo) taps_sum(dst + lo, std::size_t(hi - lo), k, [&](std::size_t j) { return src + lo + (std::ptrdiff_t(j) - r); });
    for (std::ptrdiff_t x = hi; x < w; ++x) clamped(x);
}

}  // namespace

Kernel kernel(float sigma) {
    if (!(sigma >= 0.05f) || !std::isfinite(sigma)) return {1.0f};
    const int r = int(std::ceil(3.0f * sigma + 0.5f));
    Kernel k(std::size_t(2 * r + 1));
    double sum = 0.0;
    // Taps from the left half, where both Φ values are small and their
    // difference keeps its precision, mirrored so the kernel is exactly symmetric.
    for (int i = -r; i <= 0; ++i) {
        const float tap = phi((float(i) + 0.5f) / sigma) - phi((float(i) - 0.5f) / sigma);
        k[std::size_t(i + r)] = tap;
        k[std::size_t(r - i)] = tap;
    }
    for (float v : k) sum += v;
    for (float& v : k) v = float(double(v) / sum);
    return k;
}

Kernel grain_kernel(float size) {
    const double g = double(std::max(size, 0.001f)) * std::sqrt(2.0);
    constexpr double kSqrt2Pi = 2.5066282746310002;
    double m = 0.0;
    for (int i = 0; i < 400; ++i) {
        const double u = (i + 0.5) / 400.0;
        m += 2.0 * (1.0 - u) * std::exp(-u * u / (2.0 * g * g)) / (g * kSqrt2Pi);
    }
    m /= 400.0;
    const double q = std::min(1.0, m);
    if (q > 0.999 || !std::isfinite(size)) return {1.0f};
    double low = 0.05;
    double high = double(std::max(size, 0.05f)) + 1.0;
    for (int step = 0; step < 30; ++step) {
        const double mid = (low + high) / 2.0;
        if (sum_of_squares(kernel(float(mid))) > q)
            low = mid;
        else
            high = mid;
    }
    return kernel(float((low + high) / 2.0));
}

namespace {

// Output rows [y0, y1) of the clamped separable blur: the row-blurred input
// rows they reach are made into `scratch` (one band per task), then blurred
// down the columns.
[[gnu::always_inline]] inline void convolve_band_body(const float* plane, float* out, std::size_t width,
                                                     std::size_t height, const Kernel& k, std::size_t y0,
                                                     std::size_t y1, std::vector<float>& scratch) {
    const std::ptrdiff_t r = std::ptrdiff_t(k.size() / 2);
    const std::ptrdiff_t h = std::ptrdiff_t(height);
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(std::ptrdiff_t(y0) - r, 0);
    const std::ptrdiff_t last = std::min<std::ptrdiff_t>(std::ptrdiff_t(y1) + r, h);  // exclusive
    scratch.resize(std::size_t(last - first) * width);
    for (std::ptrdiff_t y = first; y < last; ++y)
        blur_row_clamped(plane + std::size_t(y) * width, scratch.data() + std::size_t(y - first) * width, width, k);
    // Down the columns a slice at a time, so the rows a slice reads stay in
    // cache from one output row to the next.
    for (std::size_t x0 = 0; x0 < width; x0 += SLICE) {
        const std::size_t len = std::min(SLICE, width - x0);
        for (std::size_t y = y0; y < y1; ++y) {
            float* dst = out + y * width + x0;
            auto src = [&](std::size_t j) {
                const std::ptrdiff_t yi = std::clamp<std::ptrdiff_t>(std::ptrdiff_t(y) + std::ptrdiff_t(j) - r, 0, h - 1);
                return scratch.data() + std::size_t(yi - first) * width + x0;
            };
            mul(dst, src(0), k[0], len);
            std::size_t j = 1;
            for (; j + 4 <= k.size(); j += 4)
                madd4(dst, src(j), src(j + 1), src(j + 2), src(j + 3), k.data() + j, len);
            for (; j < k.size(); ++j) madd(dst, src(j), k[j], len);
        }
    }
}

// The same code built for 8-wide vectors where the processor has them. No
// fused multiply-add is enabled, so every value is rounded as in the plain
// build: the result does not depend on the machine.
[[gnu::target("avx2")]] void convolve_band_avx2(const float* plane, float* out, std::size_t width,
                                                std::size_t height, const Kernel& k, std::size_t y0, std::size_t y1,
                                                std::vector<float>& scratch) {
    convolve_band_body(plane, out, width, height, k, y0, y1, scratch);
}

void convolve_band_plain(const float* plane, float* out, std::size_t width, std::size_t height, const Kernel& k,
                         std::size_t y0, std::size_t y1, std::vector<float>& scratch) {
    convolve_band_body(plane, out, width, height, k, y0, y1, scratch);
}

void convolve_band(const float* plane, float* out, std::size_t width, std::size_t height, const Kernel& k,
                   std::size_t y0, std::size_t y1, std::vector<float>& scratch) {
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        convolve_band_avx2(plane, out, width, height, k, y0, y1, scratch);
    else
        convolve_band_plain(plane, out, width, height, k, y0, y1, scratch);
}

// Each worker thread's band scratch, kept between tasks and calls: fresh
// band buffers would each cost a round of page faults.
std::vector<float>& scratch_rows() {
    thread_local std::vector<float> rows;
    return rows;
}

// Rows per task for the fused passes: big enough that the kernel's overlap
// rows cost little.
std::size_t band_rows(std::size_t width, std::size_t r) {
    return std::max<std::size_t>({8 * r, 32768 / std::max<std::size_t>(width, 1), 1});
}

void convolve_into(const float* plane, float* out, std::size_t width, std::size_t height, const Kernel& k) {
    const std::size_t grain = band_rows(width, k.size() / 2);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, height, grain), [&](const tbb::blocked_range<std::size_t>& rg) {
        convolve_band(plane, out, width, height, k, rg.begin(), rg.end(), scratch_rows());
    });
}

}  // namespace

Plane convolve_separable(const Plane& plane, std::size_t width, std::size_t height, const Kernel& k) {
    if (k.size() <= 1 || width == 0 || height == 0) return plane;
    Plane out(width * height);
    convolve_into(plane.data(), out.data(), width, height, k);
    return out;
}

void convolve_separable(const float* plane, float* out, std::size_t width, std::size_t height, const Kernel& k) {
    if (width == 0 || height == 0) return;
    if (k.size() <= 1) {
        parallel::rows(height, width, [&](std::size_t y0, std::size_t y1) {
            std::copy(plane + y0 * width, plane + y1 * width, out + y0 * width);
        });
        return;
    }
    convolve_into(plane, out, width, height, k);
}

Buffer convolve_buffer(const float* plane, std::size_t width, std::size_t height, const Kernel& k) {
    Buffer out(width * height);
    if (k.size() <= 1) {
        parallel::rows(height, width, [&](std::size_t y0, std::size_t y1) {
            std::copy(plane + y0 * width, plane + y1 * width, out.data() + y0 * width);
        });
        return out;
    }
    if (width == 0 || height == 0) return out;
    convolve_into(plane, out.data(), width, height, k);
    return out;
}

void noise_field_accumulate(const float* block, std::size_t width, std::size_t height, const Kernel& k,
                            float amp, float* out, bool assign) {
    const std::size_t r = k.size() / 2;
    const std::size_t bw = width + 2 * r;
    const std::size_t grain = band_rows(width, r);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, height, grain), [&](const tbb::blocked_range<std::size_t>& rg) {
        const std::size_t y0 = rg.begin(), y1 = rg.end();
        // Block rows y0 .. y1 + 2r blurred along x, then down into each output row.
        std::vector<float>& rows = scratch_rows();
        rows.resize((y1 - y0 + 2 * r + 1) * width);
        float* acc = rows.data() + (y1 - y0 + 2 * r) * width;
        for (std::size_t y = y0; y < y1 + 2 * r; ++y) {
            float* dst = rows.data() + (y - y0) * width;
            std::fill(dst, dst + width, 0.0f);
            for (std::size_t j = 0; j < k.size(); ++j) madd(dst, block + y * bw + j, k[j], width);
        }
        for (std::size_t y = y0; y < y1; ++y) {
            std::fill(acc, acc + width, 0.0f);
            for (std::size_t j = 0; j < k.size(); ++j) madd(acc, rows.data() + (y - y0 + j) * width, k[j], width);
            float* o = out + y * width;
            if (assign)
                for (std::size_t x = 0; x < width; ++x) o[x] = amp * acc[x];
            else
                for (std::size_t x = 0; x < width; ++x) o[x] += amp * acc[x];
        }
    });
}

Plane noise_field_blur(const Plane& block, std::size_t width, std::size_t height, const Kernel& k) {
    Plane out(width * height);
    noise_field_accumulate(block.data(), width, height, k, 1.0f, out.data(), true);
    return out;
}

}  // namespace film::grain::noise
