#version 450
#extension GL_GOOGLE_include_directive : require
// a += s.x × (a − b): the unsharp mask of a by its blur b.
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    precise float v = a[i] + op.s.x * (a[i] - b[i]);
    a[i] = v;
}
