#pragma once
// How the noise layers of a colour grain field become red, green and blue.
#include <array>

namespace film::grain::mix {

// [output channel][layer].
using Mix3 = std::array<std::array<float, 3>, 3>;

// Dye-layer grain: partly a common component (strong at low grain colour),
// partly each layer's own, with cross-talk between neighbouring dyes that
// fades above grain colour 0.45. `ratios` are the layers' relative strengths,
// `grain_color` 0..1.
Mix3 mix_dye_layers(const std::array<float, 3>& ratios, float grain_color);

// A scanned colour negative: a luminance layer (1) and two colour-difference
// layers (0, 2), with the lab's noise reduction on or off.
Mix3 scan_matrix(const std::array<float, 3>& ratios, float grain_color, bool reduction_on);

}  // namespace film::grain::mix
