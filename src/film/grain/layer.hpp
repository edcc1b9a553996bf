#pragma once
// One grain noise layer: a sum of octaves of blurred white noise, an optional
// sharpening, the optics that carry the film to the output, and a gain.
//
//   run:  per octave  white(area widened by r) -> valid blur -> += amp × noise
//         then        sharpen -> optics (print blur | scan blur + unsharp mask)
//         then        × gain
//
// The predicted variance of the result is film::grain::rms::layer_variance.
#include <cstdint>
#include <optional>
#include <vector>

#include "film/grain/lattice.hpp"
#include "film/grain/noise.hpp"

namespace film::grain::plan {

struct Octave {
    noise::Kernel kernel{1.0f};  // grain kernel, odd length, sums to 1
    float amp = 1.0f;            // amplitude: square root of the octave's weight
    std::uint32_t seed = 0;      // seed of its white noise
    bool operator==(const Octave&) const = default;
};

struct Sharpen {
    noise::Kernel kernel{1.0f};  // normalised Gaussian
    float weight = 0.0f;         // out + weight × (out − blurred)
    bool operator==(const Sharpen&) const = default;
};

enum class OpticsKind : std::uint8_t {
    none,   // the noise goes out as it is
    print,  // an enlarger's blur (`print`)
    scan,   // a scanner's spot blur, then an unsharp mask of `wide` by `amount`
};

struct LayerOptics {
    OpticsKind kind = OpticsKind::none;
    noise::Kernel print{1.0f};  // print: the enlarger's kernel
    noise::Kernel spot{1.0f};   // scan: the optical blur
    noise::Kernel wide{1.0f};   // scan: the unsharp mask's blur
    float amount = 0.0f;        // scan: unsharp mask strength
    bool operator==(const LayerOptics&) const = default;
};

struct LayerPlan {
    std::vector<Octave> octaves;     // at least one for a real layer
    std::optional<Sharpen> sharpen;  // crisp silver edges, or none
    LayerOptics optics;
    float gain = 1.0f;  // grain amplitude per unit of noise

    // The layer's noise over the area whose top-left pixel is (x, y) in the
    // view's pixel grid: width × height values, row-major.
    noise::Buffer run(const lattice::Lattice& lattice, std::int64_t x, std::int64_t y, std::uint64_t width,
                      std::uint64_t height) const;

    bool operator==(const LayerPlan&) const = default;
};

}  // namespace film::grain::plan
