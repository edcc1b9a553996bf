#version 450
#extension GL_GOOGLE_include_directive : require
// b = the rectangle s (x, y, w, h in source pixels) of the source resampled
// to w × h: an area average when shrinking, the nearest pixel when enlarging.
// a holds the source pixels from (ox, oy) on, src_w × taps of them: the
// part of the source the rectangle covers.
#include "common.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    uint ox = i % op.w;
    uint oy = i / op.w;
    uint left = uint(op.ox);
    uint top = uint(op.oy);
    float sx = op.s.z / float(op.w);
    float sy = op.s.w / float(op.h);
    uint y0 = min(uint(max(floor(op.s.y + float(oy) * sy), float(top))), top + op.taps - 1u);
    uint y1 = uint(clamp(floor(op.s.y + float(oy + 1u) * sy), float(y0 + 1u), float(top + op.taps)));
    uint x0 = min(uint(max(floor(op.s.x + float(ox) * sx), float(left))), left + op.src_w - 1u);
    uint x1 = uint(clamp(floor(op.s.x + float(ox + 1u) * sx), float(x0 + 1u), float(left + op.src_w)));
    vec3 sum = vec3(0.0);
    for (uint y = y0; y < y1; ++y)
        for (uint x = x0; x < x1; ++x) sum += read3(0u, (y - top) * op.src_w + (x - left));
    write_b(i, sum / float((y1 - y0) * (x1 - x0)));
}
