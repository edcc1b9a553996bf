#include "film/grain/noise.hpp"

#include <algorithm>
#include <cmath>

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

// One row of the clamped blur: the interior without index clamps, the r
// pixels at each end clamped. Every output sums its taps in tap order.
void blur_row_clamped(const float* src, float* dst, std::size_t width, const Kernel& k) {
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
    for (std::ptrdiff_t x = lo; x < hi; ++x) dst[x] = 0.0f;
    for (std::ptrdiff_t j = 0; j < taps; ++j) {
        const float kj = k[j];
        const float* s = src + (j - r);
        for (std::ptrdiff_t x = lo; x < hi; ++x) dst[x] += kj * s[x];
    }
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

Plane convolve_separable(const Plane& plane, std::size_t width, std::size_t height,
                         const Kernel& k) {
    if (k.size() <= 1 || width == 0 || height == 0) return plane;
    Plane tmp(width * height);
    parallel::rows(height, width, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y)
            blur_row_clamped(plane.data() + y * width, tmp.data() + y * width, width, k);
    });
    Plane out(width * height);
    const std::ptrdiff_t h = std::ptrdiff_t(height);
    const std::ptrdiff_t r = std::ptrdiff_t(k.size() / 2);
    parallel::rows(height, width, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            float* dst = out.data() + y * width;
            std::fill(dst, dst + width, 0.0f);
            for (std::size_t j = 0; j < k.size(); ++j) {
                const std::ptrdiff_t yi =
                    std::clamp<std::ptrdiff_t>(std::ptrdiff_t(y) + std::ptrdiff_t(j) - r, 0, h - 1);
                const float kj = k[j];
                const float* src = tmp.data() + std::size_t(yi) * width;
                for (std::size_t x = 0; x < width; ++x) dst[x] += kj * src[x];
            }
        }
    });
    return out;
}

Plane noise_field_blur(const Plane& block, std::size_t width, std::size_t height,
                       const Kernel& k) {
    const std::size_t r = k.size() / 2;
    const std::size_t bw = width + 2 * r;
    const std::size_t bh = height + 2 * r;
    Plane tmp(width * bh);
    parallel::rows(bh, width, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const float* src = block.data() + y * bw;
            float* dst = tmp.data() + y * width;
            std::fill(dst, dst + width, 0.0f);
            for (std::size_t j = 0; j < k.size(); ++j) {
                const float kj = k[j];
                const float* s = src + j;
                for (std::size_t x = 0; x < width; ++x) dst[x] += kj * s[x];
            }
        }
    });
    Plane out(width * height);
    parallel::rows(height, width, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            float* dst = out.data() + y * width;
            std::fill(dst, dst + width, 0.0f);
            for (std::size_t j = 0; j < k.size(); ++j) {
                const float kj = k[j];
                const float* src = tmp.data() + (y + j) * width;
                for (std::size_t x = 0; x < width; ++x) dst[x] += kj * src[x];
            }
        }
    });
    return out;
}

}  // namespace film::grain::noise
