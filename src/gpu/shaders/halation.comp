#version 450
#extension GL_GOOGLE_include_directive : require
// The halation field c (src_w × taps cells of red glow, green glow and lamp
// weight) added to the exposure a; b is the photo's own pixel, which its own
// glow does not light again. s: x cells per rendered pixel, y red share,
// z green share, w a black-and-white film's gain.
#include "common.glsl"

const float KNEE = 0.8;
const float GAIN_LARGE = 1.0;
const float GAIN_SPREAD = 62.0;
const float BLUE_HOLD = 0.25;
const float BLUE_KEEP = 0.4;

float knee(float v) {
    float t = clamp01((v - KNEE) / (1.0 - KNEE));
    float s = t * t * (3.0 - 2.0 * t);
    return s * s;
}

vec3 cell(uint x, uint y) {
    uint j = 3u * (y * op.src_w + x);
    return vec3(c[j], c[j + 1u], c[j + 2u]);
}

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    float px = float(op.ox + int(i % op.w));
    float py = float(op.oy + int(i / op.w));
    float u = clamp((px + 0.5) * op.s.x - 0.5, 0.0, float(op.src_w - 1u));
    float v = clamp((py + 0.5) * op.s.x - 0.5, 0.0, float(op.taps - 1u));
    uint x0 = uint(floor(u));
    uint y0 = uint(floor(v));
    uint x1 = min(x0 + 1u, op.src_w - 1u);
    uint y1 = min(y0 + 1u, op.taps - 1u);
    float fx = u - float(x0);
    float fy = v - float(y0);
    vec3 top_row = cell(x0, y0) + (cell(x1, y0) - cell(x0, y0)) * fx;
    vec3 bottom_row = cell(x0, y1) + (cell(x1, y1) - cell(x0, y1)) * fx;
    vec3 at = top_row + (bottom_row - top_row) * fy;

    vec3 own = read3(1u, i);
    float rk = knee(own.x);
    float gk = knee(own.y);
    float white = knee(min_num(min_num(own.x, own.y), own.z));
    float lamp = GAIN_SPREAD * at.z;
    float red = max(at.x - (GAIN_LARGE * rk + lamp * white * rk), 0.0);
    float green = max(at.y - (GAIN_LARGE * gk + lamp * white * gk), 0.0);
    if (red == 0.0 && green == 0.0) return;
    float dr = red * op.s.y;
    float dg = green * op.s.z;
    vec3 ex = read3(0u, i);
    if (look.flags.x != 0u) {
        write_a(i, ex + vec3((dr + dg) * op.s.w));
        return;
    }
    float blue_layer = look.matrix[2].x * ex.x + look.matrix[2].y * ex.y + look.matrix[2].z * ex.z;
    float blue = -min(BLUE_HOLD * dr, (1.0 - BLUE_KEEP) * max(blue_layer, 0.0));
    vec3 delta = vec3(dr, dg, blue);
    write_a(i, ex + vec3(dot(look.inverse[0].xyz, delta), dot(look.inverse[1].xyz, delta), dot(look.inverse[2].xyz, delta)));
}
