#version 450
#extension GL_GOOGLE_include_directive : require
// One row pass of a separable blur: b = a blurred along x, edges repeated.
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h * op.channels) return;
    uint px = op.channels == 3u ? i / 3u : i;
    uint ch = i - px * op.channels;
    uvec2 row_x = divmod(px, op.w);
    int x = int(row_x.y);
    int last = int(op.w) - 1;
    int r = int(op.radius);
    float sum = 0.0;
    if (x >= r && x + int(op.taps) - 1 - r <= last) {
        // Away from the edges the taps are a run of values: no clamping.
        uint start = i - op.radius * op.channels;
        for (uint j = 0u; j < op.taps; ++j) sum += tap(j) * a[start + j * op.channels];
    } else {
        uint row = row_x.x * op.w;
        for (uint j = 0u; j < op.taps; ++j) {
            int xx = clamp(x + int(j) - r, 0, last);
            sum += tap(j) * a[(row + uint(xx)) * op.channels + ch];
        }
    }
    b[i] = sum;
}
