// The pixel passes select and clamp in vector registers; with trapping maths
// assumed the compiler keeps every compare as a branch. No value changes.
#pragma GCC optimize("no-trapping-math")

#include "film/adjacency.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "film/color.hpp"
#include "film/color_fast.hpp"
#include "film/grain/noise.hpp"
#include "film/grain/optics.hpp"

namespace film::adjacency {

namespace {

constexpr float GREY = 0.18f;
constexpr float MIN_SIGMA_PX = 0.3f;

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr std::uint32_t MIN_CP[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < MIN_CP[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// A piece read as a number: none when it is not one; `held` false when it
// is one the film model cannot hold (not finite, beyond a float, or beyond
// ±MAX_INTERIMAGE).
struct Number {
    float value = 0.0f;
    bool held = true;
};

std::optional<Number> parse_number(std::string_view piece) {
    piece = trim(piece);
    // One optional sign: from_chars takes a minus itself, not a plus.
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
        if (piece.empty() || piece.front() == '+' || piece.front() == '-') return std::nullopt;
    }
    if (piece.empty()) return std::nullopt;
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (end != piece.data() + piece.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) return Number{0.0f, false};
    if (ec != std::errc()) return std::nullopt;
    return Number{value, std::isfinite(value) && std::fabs(value) <= MAX_INTERIMAGE};
}

// Frame long side in µm over the view's long side in pixels.
float um_per_px(const params::FilmParams& params, const View& view) {
    return params::frame_long_side_um(params.format) / float(view.size);
}

bool has_adjacency(const Profile& profile) { return profile.adjacency_amount > 0.0f; }

// The look's density table at log2(max(e, 1e-6) / 0.18) stops; inlined into
// the pixel loops.
inline float density_at(const chain::Look& look, int ch, float e) {
    constexpr float SCALE = float(chain::LUT_SIZE - 1) / (chain::LUT_MAX - chain::LUT_MIN);
    const float stops = std::log2(std::max(e, 1e-6f) / GREY);
    const float pos = std::clamp((stops - chain::LUT_MIN) * SCALE, 0.0f, float(chain::LUT_SIZE - 1));
    const auto i = std::min(static_cast<std::size_t>(pos), chain::LUT_SIZE - 2);
    const float lo = look.density[i][ch];
    const float hi = look.density[i + 1][ch];
    return lo + (pos - float(i)) * (hi - lo);
}

// Pixels per step of the vector passes: small arrays on the stack that the
// compiler keeps in vector registers, filled by the scalar layer exposures.
constexpr std::size_t BLOCK = 64;

// log2(x) for positive finite x (callers clamp to at least 1e-6), within a few
// float roundings of std::log2 and free of library calls so loops vectorise:
// x = 2^e · m with m in [√½, √2), log2 m from the atanh series in t = (m−1)/(m+1).
inline float log2_fast(float x) {
    // Subtracting the bits of √½ moves the exponent up by one exactly when
    // the mantissa is at least √2 / 2 · 2.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::int32_t e = std::int32_t(bits - 0x3f3504f3u) >> 23;
    const float mr = std::bit_cast<float>(bits - (std::uint32_t(e) << 23));
    const float er = float(e);
    const float t = (mr - 1.0f) / (mr + 1.0f);
    const float t2 = t * t;
    constexpr float TWO_OVER_LN2 = 2.88539008f;
    const float series = 1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f))));
    return er + TWO_OVER_LN2 * t * series;
}

// 2^x, x clamped to [−126, 127]: 2^n · 2^f with n = round(x), |f| ≤ ½ and the
// Taylor series of e^(f ln 2) to the sixth power (relative error below 2e-8).
inline float exp2_fast(float x) {
    x = x > -126.0f ? x : -126.0f;  // a NaN takes the low end
    x = x < 127.0f ? x : 127.0f;
    constexpr float ROUND = 12582912.0f;  // 1.5 · 2^23: adding it rounds to an integer
    const float n = (x + ROUND) - ROUND;
    const float f = x - n;
    constexpr float C1 = 0.693147181f, C2 = 0.240226507f, C3 = 0.0555041087f, C4 = 0.00961812911f,
                    C5 = 0.00133335581f, C6 = 0.000154035304f;
    const float p = 1.0f + f * (C1 + f * (C2 + f * (C3 + f * (C4 + f * (C5 + f * C6)))));
    const float scale = std::bit_cast<float>(std::uint32_t(int(n) + 127) << 23);
    return p * scale;
}

// Densities of layer ch at the n ≤ BLOCK exposures e: the positions in the
// table vectorise, the table reads do not.
inline void density_block(const chain::Look& look, int ch, const float* e, float* out, std::size_t n) {
    constexpr float SCALE = float(chain::LUT_SIZE - 1) / (chain::LUT_MAX - chain::LUT_MIN);
    constexpr float TOP = float(chain::LUT_SIZE - 1);
    float pos[BLOCK];
    for (std::size_t i = 0; i < n; ++i) {
        const float stops = log2_fast((e[i] > 1e-6f ? e[i] : 1e-6f) / GREY);
        const float q = (stops - chain::LUT_MIN) * SCALE;
        const float q0 = q > 0.0f ? q : 0.0f;
        pos[i] = q0 < TOP ? q0 : TOP;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto j = std::min(static_cast<std::size_t>(pos[i]), chain::LUT_SIZE - 2);
        const float lo = look.density[j][ch];
        const float hi = look.density[j + 1][ch];
        out[i] = lo + (pos[i] - float(j)) * (hi - lo);
    }
}

// Layer exposures of n ≤ BLOCK interleaved pixels into three rows.
inline void layers_block(const Profile& profile, const chain::Look& look, const float* px, float (*l)[BLOCK],
                         std::size_t n) {
    color::layer_exposures_block(profile, look, px, n, l[0], l[1], l[2]);
}

// Calls fn(first_pixel, count) over [0, pixels) in blocks of at most BLOCK, in
// parallel ranges of 16k pixels.
template <class Fn>
void each_pixel_block(std::size_t pixels, Fn&& fn) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pixels, 16384), [&](const auto& range) {
        for (std::size_t p = range.begin(); p < range.end(); p += BLOCK) fn(p, std::min(BLOCK, range.end() - p));
    });
}

// Calls fn(first_pixel, count) over whole runs of rows of `width`, in parallel, for
// the vector passes.
template <class Fn>
void each_run(std::size_t width, std::size_t first_row, std::size_t end_row, Fn&& fn) {
    const std::size_t grain = std::max<std::size_t>(1, 32768 / std::max<std::size_t>(width, 1));
    tbb::parallel_for(tbb::blocked_range<std::size_t>(first_row, end_row, grain), [&](const auto& range) {
        fn(range.begin() * width, (range.end() - range.begin()) * width);
    });
}

// Three planes from `p0` on.
struct Planes3 {
    float* at[3];
    Planes3(std::vector<grain::noise::Buffer>& planes, std::size_t p0) {
        for (int c = 0; c < 3; ++c) at[c] = planes[std::size_t(c)].data() + p0;
    }
};

// A grey's layer exposure per unit luminance: the layer matrix's row sums.
Rgb layer_row_sums(const Matrix3& layer) {
    return {layer[0][0] + layer[0][1] + layer[0][2], layer[1][0] + layer[1][1] + layer[1][2],
            layer[2][0] + layer[2][1] + layer[2][2]};
}

bool any_nonzero(const Matrix3& m) {
    for (const auto& row : m)
        for (float v : row)
            if (v != 0.0f) return true;
    return false;
}

}  // namespace

color_fast::InterimagePlan interimage_plan(const Profile& profile, const chain::Look& look, const Matrix3& matrix,
                                           const Matrix3& inverse) {
    return {profile.spectral, profile.matrix, layer_row_sums(profile.matrix), matrix, look.adjacency_gain, inverse, &look};
}

std::optional<Matrix3> parse_override(std::string_view text, std::string* refused) {
    std::vector<float> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        if (auto n = parse_number(piece)) {
            if (!n->held) {
                if (refused) *refused = std::string(trim(piece));
                return std::nullopt;
            }
            numbers.push_back(n->value);
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (numbers.size() != 6) return std::nullopt;
    return Matrix3{{{0.0f, numbers[0], numbers[1]}, {numbers[2], 0.0f, numbers[3]}, {numbers[4], numbers[5], 0.0f}}};
}

const std::optional<Matrix3>& override_matrix() {
    static const std::optional<Matrix3> value = [] {
        const char* text = std::getenv("KAVRIK_INTERIMAGE");
        if (text == nullptr || !valid_utf8(text)) return std::optional<Matrix3>{};
        std::string refused;
        auto matrix = parse_override(text, &refused);
        // Read where no caller can report it: said here, once.
        if (!refused.empty())
            std::fprintf(stderr, "warning: KAVRIK_INTERIMAGE: %s is not a number from -%g to %g; the stocks keep their "
                         "own inter-image matrices\n", refused.c_str(), double(MAX_INTERIMAGE), double(MAX_INTERIMAGE));
        return matrix;
    }();
    return value;
}

Matrix3 interimage_matrix(const Profile& profile) {
    if (profile.monochrome) return Matrix3{};
    if (const auto& o = override_matrix()) return *o;
    return profile.interimage;
}

Matrix3 inverse_matrix(const Matrix3& m) {
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r][c] = m[r][c];
    double cof[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
        }
    }
    const double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
    Matrix3 inv{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inv[r][c] = float(cof[c][r] / det);
    return inv;
}

float density(const chain::Look& look, int ch, float e) { return density_at(look, ch, e); }

void apply_interimage(std::span<float> exposure, const Profile& profile, const chain::Look& look,
                      const Matrix3& matrix, const Matrix3& inverse) {
    if (!any_nonzero(matrix)) return;
    const Matrix3& layer = profile.matrix;
    const Rgb row_sum = layer_row_sums(layer);
    const std::size_t pixels = exposure.size() / 3;
    if (!profile.monochrome) {
        // The vector kernel: layer exposures, densities and the shift in one pass per block.
        const color_fast::InterimagePlan plan = interimage_plan(profile, look, matrix, inverse);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pixels, 16384), [&](const auto& range) {
            color_fast::interimage(plan, exposure.data() + 3 * range.begin(), range.size());
        });
        return;
    }
    const Rgb gain = look.adjacency_gain;
    each_pixel_block(pixels, [&](std::size_t p0, std::size_t n) {
        float* px = exposure.data() + 3 * p0;
        float l[3][BLOCK], neutral[3][BLOCK], dl[3][BLOCK], dn[3][BLOCK];
        layers_block(profile, look, px, l, n);
        for (std::size_t i = 0; i < n; ++i) {
            const float y = std::max(0.2126f * px[3 * i] + 0.7152f * px[3 * i + 1] + 0.0722f * px[3 * i + 2], 0.0f);
            for (int ch = 0; ch < 3; ++ch) neutral[ch][i] = y * row_sum[ch];
        }
        for (int ch = 0; ch < 3; ++ch) {
            density_block(look, ch, l[ch], dl[ch], n);
            density_block(look, ch, neutral[ch], dn[ch], n);
        }
        float delta[3][BLOCK];
        for (int ch = 0; ch < 3; ++ch) {
            const float m0 = matrix[ch][0], m1 = matrix[ch][1], m2 = matrix[ch][2], g = gain[ch];
            for (std::size_t i = 0; i < n; ++i) {
                const float shift = -(m0 * (dl[0][i] - dn[0][i]) + m1 * (dl[1][i] - dn[1][i]) + m2 * (dl[2][i] - dn[2][i])) * g;
                delta[ch][i] = l[ch][i] * (exp2_fast(shift) - 1.0f);
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                px[3 * i + c] += inverse[c][0] * delta[0][i] + inverse[c][1] * delta[1][i] + inverse[c][2] * delta[2][i];
    });
}

float sigma_px(const Profile& profile, const params::FilmParams& params, const View& view) {
    if (!has_adjacency(profile) || view.size == 0) return 0.0f;
    return std::min(profile.adjacency_radius_um / um_per_px(params, view), MAX_SIGMA_PX);
}

void apply(std::span<float> exposure, std::size_t width, std::size_t height, const Profile& profile,
           const chain::Look& look, const params::FilmParams& params, const View& view,
           const std::optional<Matrix3>& interimage, std::size_t first_row, std::size_t end_row) {
    const float sigma = sigma_px(profile, params, view);
    const bool runs = sigma >= MIN_SIGMA_PX && width > 0 && height > 0;
    const bool mono = profile.monochrome;
    const bool any_interimage = interimage && any_nonzero(*interimage);
    // Inter-image rides on the first pass below when that pass runs for a colour stock.
    const bool fused = any_interimage && runs && !mono;
    if (any_interimage && !fused) apply_interimage(exposure, profile, look, *interimage, inverse_matrix(profile.matrix));
    if (!runs) return;
    const grain::noise::Kernel k = grain::noise::kernel(sigma);
    const int layers = mono ? 1 : 3;
    const std::size_t n = width * height;
    // The rows read afterwards, and the densities their blur reaches: a
    // band's margin beyond them would be worked out for nothing.
    end_row = std::min(end_row, height);
    first_row = std::min(first_row, end_row);
    const std::size_t r = k.size() / 2;
    const std::size_t dense_first = first_row > r ? first_row - r : 0;
    const std::size_t dense_end = std::min(height, end_row + r);

    // A colour stock's layer exposures are kept for the shift pass: working
    // them out again costs more than three planes of the shared pool. Every
    // plane is written in full before it is read, so none is cleared; they
    // come from the plane pool, which the film blur and the grain fields of
    // the same band share, so no band faults in fresh pages.
    std::vector<grain::noise::Buffer> planes(static_cast<std::size_t>(layers));
    for (auto& p : planes) p.resize(n);
    std::vector<grain::noise::Buffer> kept(mono ? 0 : 3);
    for (auto& p : kept) p.resize(n);
    grain::noise::Buffer blurred_plane(n);
    if (mono) {
        each_run(width, dense_first, dense_end, [&](std::size_t p0, std::size_t count) {
            color_fast::mono_densities(look.mono_weights, look, exposure.data() + 3 * p0, count, planes[0].data() + p0);
        });
    } else if (fused) {
        const color_fast::InterimagePlan plan = interimage_plan(profile, look, *interimage, inverse_matrix(profile.matrix));
        each_run(width, dense_first, dense_end, [&](std::size_t p0, std::size_t count) {
            color_fast::interimage_densities(plan, exposure.data() + 3 * p0, count, Planes3(kept, p0).at,
                                             Planes3(planes, p0).at);
        });
    } else {
        each_run(width, dense_first, dense_end, [&](std::size_t p0, std::size_t count) {
            color_fast::layer_densities(profile.spectral, profile.matrix, look, exposure.data() + 3 * p0, count,
                                        Planes3(kept, p0).at, Planes3(planes, p0).at);
        });
    }

    const float amount = profile.adjacency_amount;
    const Rgb gain = look.adjacency_gain;
    const Matrix3 inv = mono ? Matrix3{} : inverse_matrix(profile.matrix);
    // Each plane's surroundings replace it by its difference to them, so only
    // one blurred plane is alive at a time.
    float* blurred = blurred_plane.data();
    for (int ch = 0; ch < layers; ++ch) {
        float* d = planes[ch].data();
        grain::noise::convolve_rows(d, blurred, width, height, first_row, end_row, k);
        const float g = gain[ch] * amount / SATURATE;
        each_run(width, first_row, end_row, [&](std::size_t p0, std::size_t count) {
            color_fast::adjacency_shift(d + p0, blurred + p0, count, g, SATURATE);
        });
    }

    if (!mono) {
        each_run(width, first_row, end_row, [&](std::size_t p0, std::size_t count) {
            color_fast::adjacency_apply(exposure.data() + 3 * p0, Planes3(planes, p0).at, Planes3(kept, p0).at, inv, count);
        });
        return;
    }
    each_run(width, first_row, end_row, [&](std::size_t p0, std::size_t count) {
        color_fast::mono_adjacency_apply(exposure.data() + 3 * p0, planes[0].data() + p0, look.mono_weights, count);
    });
}

std::uint64_t view_margin(const params::FilmParams& params, const View& view) {
    if (params.stock == stock::Stock::None || view.size == 0) return 0;
    const Profile& profile = film::profile(params.stock);
    const float p = um_per_px(params, view);
    std::uint64_t total = 0;
    const float blur_sigma = profile.film_blur_um / p;
    if (blur_sigma >= MIN_SIGMA_PX) total += grain::noise::kernel(blur_sigma).size() / 2;
    const float adj_sigma = sigma_px(profile, params, view);
    if (adj_sigma >= MIN_SIGMA_PX) total += grain::noise::kernel(adj_sigma).size() / 2;
    if (const auto print = grain::optics::print_kernel(params, view.size)) total += print->size() / 2;
    return total;
}

}  // namespace film::adjacency
