#include "film/adjacency.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "film/color.hpp"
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

std::optional<float> parse_number(std::string_view piece) {
    piece = trim(piece);
    // One optional sign: from_chars takes a minus itself, not a plus.
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
        if (piece.empty() || piece.front() == '+' || piece.front() == '-') return std::nullopt;
    }
    if (piece.empty()) return std::nullopt;
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc() || end != piece.data() + piece.size() || !std::isfinite(value)) return std::nullopt;
    return value;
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

}  // namespace

std::optional<Matrix3> parse_override(std::string_view text) {
    std::vector<float> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        if (auto n = parse_number(piece)) numbers.push_back(*n);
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
        return parse_override(text);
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
    bool any = false;
    for (const auto& row : matrix)
        for (float v : row) any = any || v != 0.0f;
    if (!any) return;
    const Matrix3& layer = profile.matrix;
    const float row_sum[3] = {layer[0][0] + layer[0][1] + layer[0][2], layer[1][0] + layer[1][1] + layer[1][2],
                              layer[2][0] + layer[2][1] + layer[2][2]};
    const Rgb gain = look.adjacency_gain;
    const std::size_t pixels = exposure.size() / 3;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pixels, 16384), [&](const auto& range) {
        for (std::size_t p = range.begin(); p != range.end(); ++p) {
            float* px = exposure.data() + 3 * p;
            const Rgb rgb{px[0], px[1], px[2]};
            const Rgb l = color::layer_exposures(profile, look, rgb);
            const float y = std::max(0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2], 0.0f);
            float excess[3];
            for (int ch = 0; ch < 3; ++ch) excess[ch] = density_at(look, ch, l[ch]) - density_at(look, ch, y * row_sum[ch]);
            float delta[3];
            for (int ch = 0; ch < 3; ++ch) {
                const float shift =
                    -(matrix[ch][0] * excess[0] + matrix[ch][1] * excess[1] + matrix[ch][2] * excess[2]) * gain[ch];
                delta[ch] = l[ch] * (std::exp2(shift) - 1.0f);
            }
            for (int c = 0; c < 3; ++c)
                px[c] += inverse[c][0] * delta[0] + inverse[c][1] * delta[1] + inverse[c][2] * delta[2];
        }
    });
}

float sigma_px(const Profile& profile, const params::FilmParams& params, const View& view) {
    if (!has_adjacency(profile) || view.size == 0) return 0.0f;
    return std::min(profile.adjacency_radius_um / um_per_px(params, view), MAX_SIGMA_PX);
}

void apply(std::span<float> exposure, std::size_t width, std::size_t height, const Profile& profile,
           const chain::Look& look, const params::FilmParams& params, const View& view) {
    Scratch scratch;
    apply(exposure, width, height, profile, look, params, view, scratch);
}

void apply(std::span<float> exposure, std::size_t width, std::size_t height, const Profile& profile,
           const chain::Look& look, const params::FilmParams& params, const View& view, Scratch& scratch) {
    const float sigma = sigma_px(profile, params, view);
    if (!(sigma >= MIN_SIGMA_PX) || width == 0 || height == 0) return;
    const grain::noise::Kernel k = grain::noise::kernel(sigma);
    const bool mono = profile.monochrome;
    const int layers = mono ? 1 : 3;
    const std::size_t n = width * height;

    // Layer exposures are computed again in the shift pass rather than kept:
    // a band-sized buffer costs more in fresh pages than the arithmetic.
    std::vector<grain::noise::Plane>& planes = scratch.planes;
    planes.resize(std::size_t(layers));
    for (auto& p : planes) p.resize(n);
    const std::size_t row_grain = std::max<std::size_t>(1, 32768 / width);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, height, row_grain), [&](const auto& range) {
        for (std::size_t i = range.begin() * width; i != range.end() * width; ++i) {
            const float* px = exposure.data() + 3 * i;
            const Rgb l = color::layer_exposures(profile, look, Rgb{px[0], px[1], px[2]});
            for (int ch = 0; ch < layers; ++ch) planes[ch][i] = density_at(look, ch, l[ch]);
        }
    });

    const float amount = profile.adjacency_amount;
    const Rgb gain = look.adjacency_gain;
    const Matrix3 inv = mono ? Matrix3{} : inverse_matrix(profile.matrix);
    // Each plane's surroundings replace it by its difference to them, so only
    // one blurred plane is alive at a time.
    for (int ch = 0; ch < layers; ++ch) {
        const grain::noise::Plane blurred = grain::noise::convolve_separable(planes[ch], width, height, k);
        auto& d = planes[ch];
        const float g = gain[ch] * amount / SATURATE;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 65536), [&](const auto& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) d[i] = SATURATE * std::tanh(g * (d[i] - blurred[i]));
        });
    }

    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, height, row_grain), [&](const auto& range) {
        for (std::size_t i = range.begin() * width; i != range.end() * width; ++i) {
            float* px = exposure.data() + 3 * i;
            const Rgb l = color::layer_exposures(profile, look, Rgb{px[0], px[1], px[2]});
            if (mono) {
                if (l[0] > 0.0f) {
                    const float f = std::exp2(planes[0][i]);
                    px[0] *= f;
                    px[1] *= f;
                    px[2] *= f;
                }
                continue;
            }
            float delta[3];
            for (int ch = 0; ch < 3; ++ch) delta[ch] = l[ch] * (std::exp2(planes[ch][i]) - 1.0f);
            for (int c = 0; c < 3; ++c) px[c] += inv[c][0] * delta[0] + inv[c][1] * delta[1] + inv[c][2] * delta[2];
        }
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
