#pragma once
// The per-dispatch record every film pass binds as its uniform (binding 0),
// byte for byte as the shaders declare it (std140), and the workgroup grid of
// a dispatch. Both are a format shared with src/gpu/shaders/common.glsl.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace gpu {

inline constexpr std::uint32_t LUT_SIZE = 1024;       // entries of each tone table
inline constexpr std::uint32_t SPECTRAL_N = 61;       // spectral grid nodes per axis
inline constexpr std::uint32_t SPECTRAL_NODES = 3721; // 61 × 61
inline constexpr std::uint32_t MAX_TAPS = 512;        // most kernel taps in one dispatch
inline constexpr std::uint32_t WG = 256;              // workgroup size of every entry point
inline constexpr std::uint32_t MAX_GROUPS_X = 65535;  // groups across before the grid spills down

using Vec4 = std::array<float, 4>;

// 2,176 bytes, little-endian.
struct Op {
    std::uint32_t w = 0;          // width of the area the dispatch covers, px
    std::uint32_t h = 0;          // its height
    std::uint32_t channels = 1;   // interleaved values per pixel (conv_h, conv_v)
    std::uint32_t mode = 0;       // a switch of the entry point's own
    std::int32_t ox = 0;          // x origin of the area
    std::int32_t oy = 0;          // y origin of the area
    std::uint32_t seed = 0;       // hash seed of the lattice passes
    std::uint32_t radius = 0;     // kernel radius, taps / 2
    std::uint32_t taps = 0;       // kernel taps; height of a taller source (halation, sample)
    std::uint32_t src_w = 0;      // width of a wider source
    std::uint32_t margin = 0;     // margin cropped from the source on every side
    std::uint32_t tile = 0;       // atlas tile size, px, or 0
    std::uint32_t tiles_x = 0;    // atlas tiles across; 0: one field
    std::uint32_t taps_down = 0;  // taps down where `taps` are across
    std::uint32_t unused1 = 0;    // reserved, 0
    std::uint32_t unused2 = 0;    // reserved, 0
    Vec4 s{};                     // scalars of the entry point
    std::array<Vec4, 3> m{};      // 3 × 3 matrix, one row per vector, fourth lane 0
    std::array<Vec4, 128> k{};    // kernel: tap j at k[j / 4][j % 4], the rest 0

    // The plain record of most dispatches over a w × h area.
    static Op plain(std::uint32_t w, std::uint32_t h) {
        Op op;
        op.w = w;
        op.h = h;
        op.src_w = w;
        return op;
    }
    // Tap j of the kernel.
    float tap(std::size_t j) const { return k[j / 4][j % 4]; }
    // Puts the taps in; false (nothing changed) when there are more than MAX_TAPS.
    bool set_kernel(std::span<const float> taps);
};

static_assert(sizeof(Op) == 2176, "Op is the shaders' uniform, 2,176 bytes");

// The workgroup grid for n threads: ceil(n / 256) groups, at least one, at
// most 65,535 across, the rest in rows below.
struct Grid {
    std::uint32_t x = 1;
    std::uint32_t y = 1;
    std::uint32_t z = 1;
    friend bool operator==(const Grid&, const Grid&) = default;
};
Grid grid_for(std::uint64_t n);

}  // namespace gpu
