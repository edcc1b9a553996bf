#version 450
#extension GL_GOOGLE_include_directive : require
// One level finer: each thread takes one parent cell of b (the region one
// level up, src_w across) and writes its children that lie inside the
// region (ox, oy, w × h) into a. `seed` is this level's detail seed.
#include "common.glsl"
#include "lattice.glsl"

void main() {
    uint i = index();
    int px0 = op.ox >> 1;
    int py0 = op.oy >> 1;
    uint parents_down = uint(((op.oy + int(op.h) - 1) >> 1) - py0 + 1);
    if (i >= op.src_w * parents_down) return;
    uvec2 yx = divmod(i, op.src_w);
    int px = px0 + int(yx.y);
    int py = py0 + int(yx.x);
    uint h = cell_hash(px, py, op.seed);
    float across = detail(h, 0u);
    float down = detail(h, 10u);
    float diagonal = detail(h, 20u);
    precise float half_value = 0.5 * b[i];
    precise float v[4];
    v[0] = half_value + 0.5 * (across + down + diagonal);
    v[1] = half_value + 0.5 * (-across + down + -diagonal);
    v[2] = half_value + 0.5 * (across + -down + -diagonal);
    v[3] = half_value + 0.5 * (-across + -down + diagonal);
    for (int q = 0; q < 4; ++q) {
        int x = 2 * px + (q & 1);
        int y = 2 * py + (q >> 1);
        if (x < op.ox || y < op.oy || x >= op.ox + int(op.w) || y >= op.oy + int(op.h)) continue;
        a[uint(y - op.oy) * op.w + uint(x - op.ox)] = v[q];
    }
}
