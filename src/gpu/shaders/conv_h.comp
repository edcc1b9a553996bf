#version 450
#extension GL_GOOGLE_include_directive : require
// One row pass of a separable blur: b = a blurred along x, edges repeated.
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h * op.channels) return;
    uint px = i / op.channels;
    uint ch = i % op.channels;
    int x = int(px % op.w);
    uint row = (px / op.w) * op.w;
    int last = int(op.w) - 1;
    float sum = 0.0;
    for (uint j = 0u; j < op.taps; ++j) {
        int xx = clamp(x + int(j) - int(op.radius), 0, last);
        sum += tap(j) * a[(row + uint(xx)) * op.channels + ch];
    }
    b[i] = sum;
}
