#pragma once
// The point-spread of the film base: light that leaves the emulsion, reflects
// at the base's rear surface and comes back some distance away. As a radial
// profile in 1 µm rings and as a square kernel in cells.
#include <cstddef>
#include <memory>
#include <vector>

namespace film::halation::psf {

// Entry i: the light returning at a distance in [i, i + 1) µm per unit of
// light at the point; not normalised. Shared and immutable.
using Rings = std::shared_ptr<const std::vector<double>>;

// The ring profile of a base `thickness_um` thick with refractive `index`.
// The last four distinct profiles are kept process-wide (one mutex, held while
// a missing one is computed); a hit returns the same shared profile.
Rings rings(double thickness_um, double index);

struct Kernel {
    std::vector<double> taps;  // (2r + 1)² taps, row-major, summing to 1
    std::size_t radius = 0;    // r, in cells; tap (ky, kx) weighs offset (kx − r, ky − r)
};

// The profile spread over cells of `cell_um` µm (25 samples per cell). A
// profile with no light gives the identity (a single 1 at the centre).
Kernel kernel(const std::vector<double>& profile, double cell_um);

}  // namespace film::halation::psf
