#version 450
#extension GL_GOOGLE_include_directive : require
// a = b + s.x × (b − c): the scanner's unsharp mask of the optically blurred
// plane b by its wide blur c.
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    precise float v = b[i] + op.s.x * (b[i] - c[i]);
    a[i] = v;
}
