/*
 * Packs kernel taps into the uniform record and turns thread counts into workgroup grids.
 */
#include "gpu/op.hpp"

#include <algorithm>

namespace gpu {

bool Op::set_kernel(std::span<const float> taps_in) {
    if (taps_in.size() > MAX_TAPS) return false;
    k = {};
    for (std::size_t j = 0; j < taps_in.size(); ++j) k[j / 4][j % 4] = taps_in[j];
    taps = std::uint32_t(taps_in.size());
    radius = taps / 2;
    return true;
}

Grid grid_for(std::uint64_t n) {
    const std::uint64_t groups = std::max<std::uint64_t>((n + WG - 1) / WG, 1);
    const std::uint64_t x = std::min<std::uint64_t>(groups, MAX_GROUPS_X);
    // Rows round up, so the grid may exceed the need: 65,536 groups become 65,535 × 2.
    return {std::uint32_t(x), std::uint32_t((groups + x - 1) / x), 1};
}

}  // namespace gpu
