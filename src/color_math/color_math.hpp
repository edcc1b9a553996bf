#pragma once
// Shared colour helpers: the sRGB transfer tables and encodings, luminance and
// CIE lightness. The tables are built once on first use by whichever thread asks.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace color_math {

using Rgb = std::array<float, 3>;

inline constexpr std::size_t TABLE_SIZE = 4097;

// Entry i: sRGB-to-linear of i / 4096.
const std::array<float, TABLE_SIZE>& decode_table();
// Entry i: linear-to-sRGB of min((i / 4096)², 1) (indexed by the square root of linear).
const std::array<float, TABLE_SIZE>& encode_table();

// The tables under the names the colour code uses (references to the once-built tables).
inline const std::array<float, TABLE_SIZE>& DECODE() { return decode_table(); }
inline const std::array<float, TABLE_SIZE>& ENCODE() { return encode_table(); }

// Exact formulas (f32), for building tables and for values outside 0..1.
float srgb_to_linear_exact(float e);
float linear_to_srgb_exact(float v);

// sRGB-encoded to linear through DECODE with linear interpolation (values above 1
// read the last interval, negative values give DECODE[0]).
float srgb_to_linear(float v);
// Linear to sRGB through ENCODE, v clamped to 0..1 first.
float linear_to_srgb(float v);
// Linear to sRGB without clamping: inside 0..1 as linear_to_srgb, outside the
// exact formula on |v| with v's sign; NaN stays NaN.
float linear_to_srgb_unclamped(float v);
// linear_to_srgb_unclamped on `n` values in place, 8 at a time.
void linear_to_srgb_unclamped_values(float* v, std::size_t n);

// NaN-ignoring maximum and minimum (as fmax and fmin), written so that the
// compiler keeps them inline in the pixel loops instead of calling the library.
inline float max_num(float a, float b) { return (a > b || b != b) ? a : b; }
inline float min_num(float a, float b) { return (a < b || b != b) ? a : b; }

inline float luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
inline float luminance(const Rgb& c) { return luminance(c[0], c[1], c[2]); }

// CIE lightness of a relative luminance, scaled to 0..1 (negative luminance gives 0).
float y_to_lstar(float y);
// The inverse: luminance of a lightness in 0..1 (never negative).
float lstar_to_y(float l);

// One channel's tone curve of an ICC profile: a table of 16-bit entries or a
// parametric curve (ICC type and parameters).
struct ToneCurve {
    enum class Form : std::uint8_t {
        Table,       // `table` holds the entries
        Parametric,  // `type` and `params` hold the ICC parametric curve
    };
    Form form = Form::Table;
    std::vector<std::uint16_t> table;
    int type = 0;                   // ICC parametric type (1..5 as the ICC engine numbers them)
    std::vector<double> params;     // its parameters

    // How the channel decodes to linear light: a one-entry table is a pure gamma of
    // entry / 256; other curves use the ICC engine's evaluator; none when it cannot make one.
    std::optional<std::function<float(float)>> to_linear() const;
};

}  // namespace color_math
