#version 450
#extension GL_GOOGLE_include_directive : require
// a[i] = a[i] with the photo's highlights taken back to the scene's light.
#include "common.glsl"
#include "highlights.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    write_a(i, expand3(read3(0u, i)));
}
