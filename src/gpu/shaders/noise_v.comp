#version 450
#extension GL_GOOGLE_include_directive : require
// a = the padded white noise b (src_w across) blurred down its columns with
// the octave's kernel, valid mode (nothing clamped: the noise is padded by
// the kernel's reach): src_w × h values. Columns first, as the processor sums.
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.src_w * op.h) return;
    uvec2 yx = divmod(i, op.src_w);
    uint x = yx.y;
    uint y = yx.x;
    precise float sum = 0.0;
    for (uint j = 0u; j < op.taps; ++j) sum += tap(j) * b[(y + j) * op.src_w + x];
    a[i] = sum;
}
