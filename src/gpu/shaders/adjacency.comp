#version 450
#extension GL_GOOGLE_include_directive : require
// Adjacency effect on a: b holds the layers' densities, c their blurred
// surroundings; a layer denser than its surroundings develops less.
#include "common.glsl"
#include "colour.glsl"

// 2^s − 1 for small s without the cancellation of exp2(s) − 1.
float exp2m1_small(float s) {
    float u = s * 0.693147181;
    return u * (1.0 + u * (0.5 + u * (1.0 / 6.0 + u * (1.0 / 24.0 + u * (1.0 / 120.0 + u * (1.0 / 720.0))))));
}

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    vec3 rgb = read3(0u, i);
    vec3 l = layer_exposures(rgb);
    float reach = look.adjacency.y;
    vec3 shift;
    for (int ch = 0; ch < 3; ++ch) {
        float raw = look.adjacency.x * (b[3u * i + uint(ch)] - c[3u * i + uint(ch)]) * look.adjacency_gain[ch];
        // The clamp keeps tanh away from arguments some drivers get wrong; it is ±1 there.
        shift[ch] = reach * tanh(clamp(raw / reach, -10.0, 10.0));
    }
    if (look.flags.x != 0u) {
        if (l.x > 0.0) write_a(i, rgb * exp2(shift.x));
        return;
    }
    vec3 delta = vec3(l.x * exp2m1_small(shift.x), l.y * exp2m1_small(shift.y), l.z * exp2m1_small(shift.z));
    write_a(i, rgb + inverse_times(delta));
}
