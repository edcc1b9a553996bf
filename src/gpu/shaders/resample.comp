#version 450
#extension GL_GOOGLE_include_directive : require
// a = the lattice's last level averaged into pixels, one more on each side
// (w × h): each pixel sums its parent cells (b, the region one level up,
// src_w across, from (ox >> 1, oy >> 1)) halved by its cells' weights and
// their details by the signed weights, so the last level's cells are made on
// the way and never stored. c and d: the across and down tables, first parent
// per pixel (as f32) then `taps` (`taps_down`) pairs of (weight, signed
// weight) per pixel, a pair of zeros ending a pixel's list early.
#include "common.glsl"
#include "lattice.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    uvec2 yx = divmod(i, op.w);
    uint x = yx.y;
    uint y = yx.x;
    int qx = int(c[x]);
    int qy = int(d[y]);
    int gx = (op.ox >> 1) + qx;
    int gy = (op.oy >> 1) + qy;
    precise float sum = 0.0;
    for (uint p = 0u; p < op.taps_down; ++p) {
        uint at_y = op.h + 2u * (y * op.taps_down + p);
        float wy = d[at_y];
        float sy = d[at_y + 1u];
        if (wy == 0.0 && sy == 0.0) break;
        precise float flat_sum = 0.0;
        precise float signed_sum = 0.0;
        for (uint q = 0u; q < op.taps; ++q) {
            uint at_x = op.w + 2u * (x * op.taps + q);
            float wx = c[at_x];
            float sx = c[at_x + 1u];
            if (wx == 0.0 && sx == 0.0) break;
            uint hh = cell_hash(gx + int(q), gy + int(p), op.seed);
            precise float half_value = 0.5 * b[uint(qy + int(p)) * op.src_w + uint(qx + int(q))];
            flat_sum += half_value * wx + 0.5 * detail(hh, 0u) * sx;
            signed_sum += 0.5 * (detail(hh, 10u) * wx + detail(hh, 20u) * sx);
        }
        sum += wy * flat_sum + sy * signed_sum;
    }
    a[i] = sum;
}
