#pragma once
// Colour profiles and linear light: turns decoded RGB values of any ICC
// profile into linear Rec.709. Curves and a 3 × 3 matrix are applied by us
// (tables of 65,536 samples); only profiles that cannot be put that way go to
// Little CMS. Profile bytes from a file are checked against parse limits
// before Little CMS sees them (it has none of its own).
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct _cms_curve_struct;  // Little CMS's cmsToneCurve

namespace decode {

// Parse limits for every profile read from a photo.
inline constexpr std::size_t max_profile_bytes = 10'485'760;
inline constexpr std::uint64_t max_clut_entries = 10'000'000;
inline constexpr std::uint32_t max_curve_entries = 40'000;

// True when the profile's size, tag table, curve entries and colour look-up
// table sizes are within the parse limits (all offsets checked for overflow).
bool within_parse_limits(std::span<const std::uint8_t> bytes);

// A Little CMS profile handle, closed on destruction.
struct ProfileDeleter {
    void operator()(void* profile) const;
};
using Profile = std::unique_ptr<void, ProfileDeleter>;

// Parses profile bytes within the limits; none when they do not parse.
Profile parse_profile(std::span<const std::uint8_t> bytes);

// The data colour space of a parsed profile (Little CMS's signature).
std::uint32_t color_space_of(const Profile& profile);
inline constexpr std::uint32_t cmyk_signature = 0x434D594B;  // 'CMYK'

// One tone curve sampled at 65,536 points: entry i is the curve at i / 65,535.
struct Linearizer {
    std::vector<float> table;  // 65,536 finite entries

    // Samples a curve; none when any sample is not finite.
    static std::optional<Linearizer> new_(const _cms_curve_struct* curve);
    // True when the curve can be evaluated but some sample is not finite.
    static bool is_broken(const _cms_curve_struct* curve);

    // x ≥ 1 continues the last step as a straight line; below 0 and NaN read entry 0.
    float operator()(float x) const {
        const float* t = table.data();
        if (x >= 1.0f) return t[65535] + (t[65535] - t[65534]) * 65535.0f * (x - 1.0f);
        if (!(x > 0.0f)) x = 0.0f;
        float m = x * 65535.0f;
        auto i = static_cast<std::uint32_t>(m);
        if (i > 65535) i = 65535;
        std::uint32_t j = (i < 65534 ? i : 65534) + 1;
        return t[i] + (m - static_cast<float>(i)) * (t[j] - t[i]);
    }
};

// How one photo's values become linear Rec.709.
struct Linearize {
    enum class Form : std::uint8_t {
        NoProfile,  // no profile, or bytes that do not parse: the sRGB curve
        Gray,       // grey profile without tables: one curve on every value
        Matrix,     // RGB matrix profile: three curves, then a 3 × 3 matrix to Rec.709
        Engine,     // any other RGB profile: a Little CMS transform
        Fallback,   // Lab, CMYK and other profiles that cannot be used: the sRGB curve
    };
    Form form = Form::NoProfile;
    std::vector<Linearizer> curves;    // Gray: 1; Matrix: red, green, blue
    std::array<float, 9> matrix{};     // Matrix: row-major, linear profile RGB to linear Rec.709
    std::shared_ptr<void> transform;   // Engine: float RGB to float RGB, safe to share between threads

    // Chooses the form for the profile bytes (none = no profile). Never fails.
    static Linearize of(const std::optional<std::vector<std::uint8_t>>& icc);

    // Converts interleaved RGB floats (a multiple of three) in place, rows of
    // the buffer in parallel. Every form but NoProfile ends with only_finite.
    void apply(std::span<float> rgb) const;
};

// The sRGB decoding curve: the shared table inside 0..1, the formula outside.
float srgb_curve(float x);

// NaN to 0, +inf to `hi`, -inf to `lo`; finite values untouched. Parallel.
void only_finite(std::span<float> values, float lo = -1.0f, float hi = 65504.0f);

// True when the profile parses and its curves or matrix evaluate to non-numbers.
bool is_broken_profile(std::span<const std::uint8_t> bytes);

// The photo's profile bytes: HEIF through the HEIF reader, otherwise the
// codec's embedded profile, else the TIFF profile tag. None on any failure.
std::optional<std::vector<std::uint8_t>> icc_profile(const std::filesystem::path& path);

// The bytes of TIFF tag 34675 of the first directory, or none.
std::optional<std::vector<std::uint8_t>> tiff_icc_profile(const std::filesystem::path& path);

// True for a TIFF whose first directory has ExtraSamples with first value 1
// (associated, premultiplied alpha); false for everything else.
bool associated_alpha(const std::filesystem::path& path);

// The built-in sRGB profile with identity curves and no CICP tag: the
// destination of the engine and CMYK transforms. A fresh handle per call.
Profile linear_rec709_profile();

}  // namespace decode
