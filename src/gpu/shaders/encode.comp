#version 450
#extension GL_GOOGLE_include_directive : require
// The display-linear a, sRGB-encoded and clamped, into the 8-bit target.
#include "common.glsl"

layout(rgba8, set = 1, binding = 0) uniform writeonly image2D target_texture;

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    vec3 v = read3(0u, i);
    imageStore(target_texture, ivec2(int(i % op.w), int(i / op.w)),
               vec4(srgb_from_linear(v.x), srgb_from_linear(v.y), srgb_from_linear(v.z), 1.0));
}
