// Feeds arbitrary bytes as a photo's ICC profile to both sides that read
// one: decoding (parse limits, the choice of linearisation, the conversion
// of a few pixels, the broken-profile test) and export (the photo's own
// profile as a wide target, its name, and a conversion into it). Besides
// "no crash", the promise of decoding is checked: whatever the profile,
// every linearised value is a finite number (unless there is no profile
// at all, when the plain sRGB curve runs).
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "decode/profile.hpp"
#include "export/color_space.hpp"
#include "scratch.hpp"

namespace {

// Values a decoder hands over: in range, out of range, and not numbers.
std::vector<float> probe_pixels() {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.25f, 0.75f, 0.18f, 0.9f, 0.01f,
            -0.5f, 2.0f, 1e-7f, 1e6f, -1e6f, 0.999f, nan, inf, -inf, 1.0f, 0.0f, nan};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > decode::max_profile_bytes + 1) return 0;
    const std::vector<std::uint8_t> bytes(data, data + size);
    (void)decode::within_parse_limits(bytes);
    (void)decode::is_broken_profile(bytes);

    const decode::Linearize linearize = decode::Linearize::of(bytes);
    std::vector<float> pixels = probe_pixels();
    linearize.apply(pixels);
    if (linearize.form != decode::Linearize::Form::NoProfile)
        for (float v : pixels)
            if (!std::isfinite(v)) fuzz::fault("a linearised value is not a number");

    if (auto target = export_::color_space::wide_profile(bytes)) {
        (void)export_::color_space::name(*target);
        if (auto converter = export_::to_profile(*target)) {
            std::vector<float> out = probe_pixels();
            (void)converter->convert(out);
        }
    }
    return 0;
}
