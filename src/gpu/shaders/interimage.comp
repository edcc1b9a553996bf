#version 450
#extension GL_GOOGLE_include_directive : require
// Inter-image effect on a: a layer that develops more than it would for a
// neutral grey of the same luminance restrains the others.
#include "common.glsl"
#include "colour.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    vec3 rgb = read3(0u, i);
    vec3 l = layer_exposures(rgb);
    float y = max_num(luminance(rgb), 0.0);
    vec3 excess;
    for (int ch = 0; ch < 3; ++ch) {
        float neutral_layer = y * (look.matrix[ch].x + look.matrix[ch].y + look.matrix[ch].z);
        excess[ch] = density_at(ch, layer_stops(l[ch])) - density_at(ch, layer_stops(neutral_layer));
    }
    vec3 delta;
    for (int ch = 0; ch < 3; ++ch) {
        float shift = -dot3(look.interimage[ch], excess) * look.adjacency_gain[ch];
        delta[ch] = l[ch] * (exp2(shift) - 1.0);
    }
    write_a(i, rgb + inverse_times(delta));
}
