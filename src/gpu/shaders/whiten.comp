#version 450
#extension GL_GOOGLE_include_directive : require
// a = b (w + 2 wide, a pixel more on each side) filtered with the taps
// (s.x, 1, s.x) across and down, times the pixel's gains (c: w across, then h
// down): neighbours that share cells no longer correlate.
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    uvec2 yx = divmod(i, op.w);
    uint x = yx.y;
    uint y = yx.x;
    uint bw = op.w + 2u;
    float t[3] = float[3](op.s.x, 1.0, op.s.x);
    precise float acc = 0.0;
    for (uint r = 0u; r < 3u; ++r)
        for (uint q = 0u; q < 3u; ++q) acc += t[r] * t[q] * b[(y + r) * bw + x + q];
    precise float v = c[x] * c[op.w + y] * acc;
    a[i] = v;
}
