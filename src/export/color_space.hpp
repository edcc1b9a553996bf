#pragma once
// Export colour spaces: the five choices, their ICC profiles and bytes, the
// test for a photo's own profile being just sRGB, profile names, and the
// converter that takes developed (sRGB-encoded) floats into the target.
//
// The developed pixels arrive sRGB-encoded, so sRGB output needs no
// conversion: every "target profile" below is a non-sRGB one.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace export_::color_space {

enum class ColorSpace : std::uint8_t {
    Srgb,       // sRGB: no conversion, the built-in sRGB profile embedded
    DisplayP3,  // the built-in Display P3 profile
    AdobeRgb,   // the built-in Adobe RGB (1998) profile
    ProPhoto,   // the built-in ProPhoto RGB profile (16-bit TIFF only)
    Original,   // the source photo's own profile when it is really wide, else sRGB
};

// The identifier: "Srgb", "DisplayP3", "AdobeRgb", "ProPhoto", "Original".
std::string_view to_text(ColorSpace space);
// Exactly one of the five identifiers, else none.
std::optional<ColorSpace> from_text(std::string_view text);

// A parsed ICC profile held by the colour engine (opaque here). Tag reads
// are serialised inside, so one profile may be shared between threads.
struct IccProfile;

// A target profile: the parsed profile and the bytes to embed. For built-in
// spaces the bytes are the engine's encoding; for Original the photo's own.
struct TargetProfile {
    std::shared_ptr<const IccProfile> profile;
    std::shared_ptr<const std::vector<std::uint8_t>> icc;
};

// The target for a colour space; none for sRGB output (also Original when
// the photo has no usable wide profile, or no source is given).
std::optional<TargetProfile> profile(ColorSpace space,
                                     const std::optional<std::filesystem::path>& source);

// The bytes of the built-in sRGB profile (built once, shared).
const std::vector<std::uint8_t>& srgb_icc();

// The target built from a photo's own bytes, or none when they are absent,
// broken, unparsable, not RGB, or equivalent to sRGB.
std::optional<TargetProfile> wide_profile(const std::optional<std::vector<std::uint8_t>>& icc);

// Whether a decoding curve matches sRGB within 0.002 at x = k/16, k = 0..16.
template <class Curve>
bool is_srgb(const Curve& to_linear);
bool is_srgb_samples(const float (&samples)[17]);

// The profile's description (plain text or the first multi-language entry),
// trimmed; none when empty.
std::optional<std::string> name(const TargetProfile& target);

// What the export tab shows for Original: the wide profile's description;
// a wide profile without one is labelled with the neutral
// export.original_profile text; without a wide profile, "sRGB".
std::string original_name(const std::filesystem::path& source);

}  // namespace export_::color_space

namespace export_ {

// Rewrites runs of RGB float triples from sRGB-encoded values into a target
// profile's encoding, in place. Shared read-only by the sample workers.
class Converter {
public:
    struct Plan;  // the fast path's matrix and curves, or the engine transform

    explicit Converter(std::shared_ptr<const Plan> plan) : m_plan(std::move(plan)) {}

    // Converts values.size() / 3 triples in place. Fails only on the engine's
    // path, with the export.profile_failed text.
    util::Result<void, std::string> convert(std::span<float> values) const;

private:
    std::shared_ptr<const Plan> m_plan;
};

// The converter into a target profile: the fast matrix-and-curves path for
// plain matrix profiles, else the engine's transform; fails with the
// export.profile_failed text when the engine cannot build one.
util::Result<Converter, std::string> to_profile(const color_space::TargetProfile& target);

}  // namespace export_

namespace export_::color_space {
template <class Curve>
bool is_srgb(const Curve& to_linear) {
    float samples[17];
    for (int k = 0; k <= 16; ++k) samples[k] = static_cast<float>(to_linear(static_cast<float>(k) / 16.0f));
    return is_srgb_samples(samples);
}
}  // namespace export_::color_space
