#version 450
#extension GL_GOOGLE_include_directive : require
// d = the layers a, b, c (src_w across, `margin` cropped on every side) mixed
// into RGB by the rows of m, or with `mode` 1 the one layer a in all three
// channels. With `tiles_x` set, d is a piece of the grain atlas and f the
// block's slots: each tile of the w × h area goes to its slot there, and a
// slot of all ones leaves the tile alone.
#define F_HOLDS_SLOTS
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    uvec2 yx = divmod(i, op.w);
    uint x = yx.y;
    uint y = yx.x;
    uint j = (y + op.margin) * op.src_w + x + op.margin;
    uint o = i;
    if (op.tiles_x != 0u) {
        uvec2 ty = divmod(y, op.tile);
        uvec2 tx = divmod(x, op.tile);
        uint slot = f[ty.x * op.tiles_x + tx.x];
        if (slot == 0xffffffffu) return;
        o = slot * op.tile * op.tile + ty.y * op.tile + tx.y;
    }
    if (op.mode == 1u) {
        float v = a[j];
        d[3u * o] = v;
        d[3u * o + 1u] = v;
        d[3u * o + 2u] = v;
        return;
    }
    float l0 = a[j];
    float l1 = b[j];
    float l2 = c[j];
    for (uint r = 0u; r < 3u; ++r) {
        precise float v = op.m[r].x * l0 + op.m[r].y * l1 + op.m[r].z * l2;
        d[3u * o + r] = v;
    }
}
