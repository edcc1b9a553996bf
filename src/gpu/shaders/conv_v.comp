#version 450
#extension GL_GOOGLE_include_directive : require
// One column pass of a separable blur: b = a blurred along y, edges repeated.
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h * op.channels) return;
    uint px = i / op.channels;
    uint ch = i % op.channels;
    uint x = px % op.w;
    int y = int(px / op.w);
    int last = int(op.h) - 1;
    float sum = 0.0;
    for (uint j = 0u; j < op.taps; ++j) {
        int yy = clamp(y + int(j) - int(op.radius), 0, last);
        sum += tap(j) * a[(uint(yy) * op.w + x) * op.channels + ch];
    }
    b[i] = sum;
}
