#version 450
#extension GL_GOOGLE_include_directive : require
// a ×= s.x: the layer's gain.
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    a[i] = a[i] * op.s.x;
}
