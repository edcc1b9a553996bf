#version 450
#extension GL_GOOGLE_include_directive : require
// Film off: the light outside 0..1 in a goes back into the output b, so the
// photo keeps its own colour under the grain.
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    for (uint k = 3u * i; k < 3u * i + 3u; ++k) {
        float v = a[k];
        b[k] += v - clamp(v, 0.0, 1.0);
    }
}
