#pragma once
// The constant record of one stock: characteristic curve, colour cross-talk,
// tints, hue corrections, spectral grid, grain response, push behaviour, blur
// and adjacency reach. Compiled in (data in src/film/stocks/, one file per
// stock); nothing changes a profile at run time.
#include <array>
#include <cstdint>
#include <span>

#include "color_math/color_math.hpp"
#include "film/params.hpp"
#include "film/spectral.hpp"
#include "film/stock.hpp"

namespace film {

using Rgb = color_math::Rgb;
using Matrix3 = std::array<std::array<float, 3>, 3>;  // [row][column]

enum class Kind : std::uint8_t {
    ColorNegative,  // colour negative, printed on colour paper
    BwNegative,     // black-and-white negative, printed on black-and-white paper
    Slide,          // colour reversal film, viewed directly
    None,           // ravev: no film
};

constexpr bool is_negative(Kind k) { return k == Kind::ColorNegative || k == Kind::BwNegative; }

// density = base + gamma / sharpness × ln(1 + e^(sharpness × (x − toe))), x = log10 exposure re grey.
struct Softplus {
    float gamma = 0;
    float base = 0;
    float toe = 0;
    float sharpness = 1;
};

// A monotone curve through (xs, ys); `grey` is the table x of 18 % grey and `slope`
// continues it past the last point (density per unit log exposure).
struct TableCurve {
    std::span<const float> xs;
    std::span<const float> ys;
    float grey = 0;
    float slope = 0;
};

struct NegativeCurve {
    enum class Form : std::uint8_t {
        Softplus,  // `softplus` holds the curve
        Table,     // `table` holds the curve
    };
    Form form = Form::Softplus;
    Softplus softplus;
    TableCurve table;
};

struct TintRow {
    float lstar;  // 0..100
    float a;      // CIE a*
    float b;      // CIE b*
};

struct HueTweak {
    float hue;    // degrees
    float shift;  // degrees
    float scale;  // chroma factor
};

struct ExposureFactor {
    float stops;
    float factor;
};

struct PushRow {
    float contrast;         // factor on every gamma
    float speed;            // log10 exposure added to every layer's shift
    float fog;              // density added to every layer
    Rgb gains;              // per-layer contrast factors
    Rgb offsets;            // per-layer log10 exposure offsets
    float grain_amplitude;  // factor on the grain amplitude
    float grain_size;       // factor on the grain size
};

inline constexpr PushRow PUSH_NONE = {1, 0, 0, {1, 1, 1}, {0, 0, 0}, 1, 1};

struct Profile {
    film::stock::Stock stock = film::stock::Stock::None;

    // 1. Curve and colour data (which fields count depends on `kind`).
    std::span<const TintRow> tint;                       // colour negatives and slides, ascending L*
    NegativeCurve curve;                                 // negatives
    std::span<const ExposureFactor> exposure_factors;    // colour negatives, ascending stops
    float granularity = 0;                               // RMS granularity (density units)
    float grain_split_stops = 0;                         // colour negatives: −1.5
    float grain_density_floor = 0;                       // black-and-white negatives
    float d_min = 0;                                     // paper minimum density
    float d_max = 0;                                     // paper maximum density
    float print_gamma = 0;                               // paper exposure scale
    std::span<const float> density_log_exposure;         // slides: ascending log10 exposure
    std::span<const float> density_values;               // slides: density there (falling)
    float slide_shift = 0;                               // slides: log exposure added before lookup
    float slide_power = 1;                               // slides: power on the transmission
    // 2.
    Kind kind = Kind::None;
    // 3. Ascending hue, at most 16 rows.
    std::span<const HueTweak> hue_tweaks;
    // 4. None for ravev and the black-and-white stocks.
    const spectral::Grid* spectral = nullptr;
    // 5. Gaussian sigma of the developer diffusion, micrometres of film.
    float adjacency_amount = 0;
    float adjacency_radius_um = 0;
    // 6. Black-and-white stocks: one row per BwFilter (none, yellow, orange, red, green, blue).
    std::array<Rgb, 6> filter_weights{};
    // 7. Box speed.
    float iso = 400;
    // 8. One row per dye layer (red-, green-, blue-sensitive) from scene R, G, B.
    Matrix3 matrix{};
    // 9. Scan black and grain constants.
    float scan_black_base = 0.6f;
    float grain_amplitude = 0;
    float grain_size_um = 0;
    float grain_sharpening = 0;
    Rgb layer_grain = {1, 1, 1};
    // 10. Film's own optical blur, Gaussian sigma in micrometres.
    float film_blur_um = 0;
    // 11. Inter-image matrix, zero diagonal.
    Matrix3 interimage{};
    // 12. Grain strength by output lightness 0, 0.1, …, 1.
    std::array<float, 11> grain_response{};
    // 13. Push −1, 0, +1, +2, +3.
    std::array<PushRow, 5> push{};
    // 14, 15.
    bool is_film = false;
    bool monochrome = false;
};

// The profile of a stock (built once, on first use, by whichever thread asks).
const Profile& profile(film::stock::Stock stock);

// The push row for a push setting (clamped to −1..3).
const PushRow& push_row(const Profile& p, int push);

// Linear lookups with end values held.
std::array<float, 2> tint_at(std::span<const TintRow> rows, float lstar);  // (a*, b*)
float exposure_factor_at(std::span<const ExposureFactor> rows, float stops);
float grain_response_at(const std::array<float, 11>& response, float lightness);

}  // namespace film
