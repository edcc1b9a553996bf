#version 450
#extension GL_GOOGLE_include_directive : require
// b[i] = each layer's density at its exposure in a[i].
#include "common.glsl"
#include "colour.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    vec3 l = layer_exposures(read3(0u, i));
    write_b(i, vec3(density_at(0, layer_stops(l.x)), density_at(1, layer_stops(l.y)), density_at(2, layer_stops(l.z))));
}
