#include "film/vectors.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "util/isa_region.hpp"

namespace film::vectors {

namespace {

#if defined(KV_ISA_WIDE)
#define VECTORS_MEASURED 1

// The blurs' inner loop, the kernels' largest share: a row convolved with
// a short kernel, a fused multiply-add per tap.
constexpr std::size_t TAPS = 15;

KV_ISA_BEGIN("avx2,fma")
[[gnu::noinline]] void row_256(float* dst, const float* src, const float* k, std::size_t n) {
    for (std::size_t x = 0; x + 8 <= n; x += 8) {
        __m256 acc = _mm256_setzero_ps();
        for (std::size_t j = 0; j < TAPS; ++j)
            acc = _mm256_fmadd_ps(_mm256_loadu_ps(src + x + j), _mm256_broadcast_ss(k + j), acc);
        _mm256_storeu_ps(dst + x, acc);
    }
}
KV_ISA_END

KV_ISA_BEGIN("avx512f,fma")
[[gnu::noinline]] void row_512(float* dst, const float* src, const float* k, std::size_t n) {
    for (std::size_t x = 0; x + 16 <= n; x += 16) {
        __m512 acc = _mm512_setzero_ps();
        for (std::size_t j = 0; j < TAPS; ++j)
            acc = _mm512_fmadd_ps(_mm512_loadu_ps(src + x + j), _mm512_set1_ps(k[j]), acc);
        _mm512_storeu_ps(dst + x, acc);
    }
}
KV_ISA_END

using Row = void (*)(float*, const float*, const float*, std::size_t);

// Seconds for `rounds` passes over a row that stays in the first caches.
double timed(Row row, std::vector<float>& dst, const std::vector<float>& src, const float* k, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        row(dst.data(), src.data(), k, dst.size());
        asm volatile("" : : "r"(dst.data()) : "memory");
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of several short runs of each width. The 256-bit runs come
// first: a processor that lowers its clocks for 512-bit code keeps them low
// for a while after it. The 512-bit runs follow a run of it long enough for
// that change to have come. A few milliseconds in all.
bool measured_wide() {
    constexpr std::size_t N = 4096;
    std::vector<float> src(N + TAPS), dst(N);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = float(i % 97) * 0.01f;
    float k[TAPS];
    for (std::size_t j = 0; j < TAPS; ++j) k[j] = 1.0f / float(TAPS);
    auto best_of = [&](Row row) {
        double best = 1e9;
        for (int i = 0; i < 8; ++i) best = std::min(best, timed(row, dst, src, k, 16));
        return best;
    };
    (void)timed(row_256, dst, src, k, 200);
    const double t256 = best_of(row_256);
    (void)timed(row_512, dst, src, k, 400);
    const double t512 = best_of(row_512);
    return wide_pays(t256, t512);
}
#endif

bool has_512() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

}  // namespace

Setting setting_of(std::string_view value) {
    if (value == "256") return Setting::Narrow;
    if (value == "512") return Setting::Wide;
    return Setting::Measure;
}

bool wide_pays(double t256, double t512) { return t512 <= t256 * 1.03; }

bool wide() {
    static const bool chosen = [] {
        if (!has_512()) return false;
        const char* value = std::getenv("KAVRIK_VECTOR_WIDTH");
        switch (setting_of(value ? std::string_view(value) : std::string_view())) {
            case Setting::Narrow: return false;
            case Setting::Wide: return true;
            case Setting::Measure: break;
        }
#if defined(VECTORS_MEASURED)
        return measured_wide();
#else
        return true;
#endif
    }();
    return chosen;
}

int bits() {
    if (wide()) return 512;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return 256;
#endif
    return 128;
}

void decide_ahead() {
    try {
        std::thread([] { (void)wide(); }).detach();
    } catch (const std::system_error&) {  // no thread to spare: the first kernel decides
    }
}

}  // namespace film::vectors
