#version 450
#extension GL_GOOGLE_include_directive : require
// b[i] = the film colour of the exposure a[i] (display-linear).
#include "common.glsl"
#include "film.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    write_b(i, colour_pixel(read3(0u, i)));
}
