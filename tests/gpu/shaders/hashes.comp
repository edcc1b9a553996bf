#version 450
#extension GL_GOOGLE_include_directive : require
// The lattice's integer functions of the renderer's shaders on a table of
// inputs, for the test to check against the processor's: case i reads
// (x, y, seed, level) at in_words[4i] and writes pcg(seed), cell_hash(x, y,
// seed), level_seed(seed, level) and x >> (level mod 16) at out_words[4i].
#include "lattice.glsl"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;
layout(std430, set = 0, binding = 2) readonly buffer In { uint in_words[]; };
layout(std430, set = 0, binding = 3) writeonly buffer Out { uint out_words[]; };

void main() {
    uint i = gl_GlobalInvocationID.x + gl_GlobalInvocationID.y * gl_NumWorkGroups.x * 256u;
    if (4u * i + 3u >= uint(in_words.length())) return;
    int x = int(in_words[4u * i]);
    int y = int(in_words[4u * i + 1u]);
    uint seed = in_words[4u * i + 2u];
    int level = int(in_words[4u * i + 3u]);
    out_words[4u * i] = pcg(seed);
    out_words[4u * i + 1u] = cell_hash(x, y, seed);
    out_words[4u * i + 2u] = level_seed(seed, level);
    out_words[4u * i + 3u] = uint(x >> (level & 15));
}
