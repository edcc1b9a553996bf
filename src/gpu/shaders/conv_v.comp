#version 450
#extension GL_GOOGLE_include_directive : require
// One column pass of a separable blur: b = a blurred along y, edges repeated.
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h * op.channels) return;
    uint px = op.channels == 3u ? i / 3u : i;
    uint ch = i - px * op.channels;
    uvec2 row_x = divmod(px, op.w);
    uint x = row_x.y;
    int y = int(row_x.x);
    int last = int(op.h) - 1;
    int r = int(op.radius);
    float sum = 0.0;
    if (y >= r && y + int(op.taps) - 1 - r <= last) {
        // Away from the edges the taps are a run of rows: no clamping.
        uint stride = op.w * op.channels;
        uint start = i - op.radius * stride;
        for (uint j = 0u; j < op.taps; ++j) sum += tap(j) * a[start + j * stride];
    } else {
        for (uint j = 0u; j < op.taps; ++j) {
            int yy = clamp(y + int(j) - r, 0, last);
            sum += tap(j) * a[(uint(yy) * op.w + x) * op.channels + ch];
        }
    }
    b[i] = sum;
}
