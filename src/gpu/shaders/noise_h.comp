#version 450
#extension GL_GOOGLE_include_directive : require
// b (the layer plane, w × h) += s.x × a (the column-blurred noise, src_w
// across) blurred along its rows, valid mode: one octave added to the layer.
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    uvec2 yx = divmod(i, op.w);
    uint x = yx.y;
    uint y = yx.x;
    precise float sum = 0.0;
    for (uint j = 0u; j < op.taps; ++j) sum += tap(j) * a[y * op.src_w + x + j];
    precise float v = b[i] + op.s.x * sum;
    b[i] = v;
}
