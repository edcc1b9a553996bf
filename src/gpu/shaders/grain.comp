#version 450
#extension GL_GOOGLE_include_directive : require
// b (display-linear RGB) gets its grain, as the processor's grain pass lays
// it (film/grain/apply.cpp): by output lightness, and for a film through the
// dye layer's own curve from the exposure a. The slow field is c and the fast
// one d: whole fields (`tiles_x` 0), or pieces of the atlas with f the slot
// table, two slots per tile (slow, fast); a slot of all ones means the tile
// is not in the pieces bound to this dispatch, and its pixels are left alone.
// g[0] is the slow field's RMS.
#define F_HOLDS_SLOTS
#include "common.glsl"
#include "colour.glsl"

const float RESPONSE_AT[11] = float[11](0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0);

// Piecewise linear through the look's points at L = k / 10, ends held.
float response_at(float l) {
    if (!(l > 0.0)) return look.response[0];
    if (l >= 1.0) return look.response[10];
    uint i = min(uint(l * 10.0), 9u);
    while (i > 0u && l < RESPONSE_AT[i]) --i;
    while (i + 1u < 10u && l >= RESPONSE_AT[i + 1u]) ++i;
    precise float t = (l - RESPONSE_AT[i]) / (RESPONSE_AT[i + 1u] - RESPONSE_AT[i]);
    precise float v = look.response[i] + t * (look.response[i + 1u] - look.response[i]);
    return v;
}

// v held to 0..1 as std::clamp does it (a NaN stays NaN).
float clamp_keep(float v) { return v < 0.0 ? 0.0 : (1.0 < v ? 1.0 : v); }

float srgb_to_linear(float v) { return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4); }

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    bool film = look.flags.y != 0u;
    bool in_film = look.flags2.y != 0u;

    // Where the pixel's grain lies: its own index, or a slot of the atlas.
    uint slow_at = 3u * i;
    uint fast_at = 3u * i;
    if (op.tiles_x != 0u) {
        uvec2 yx = divmod(i, op.w);
        uvec2 ty = divmod(yx.x + uint(op.oy), op.tile);
        uvec2 tx = divmod(yx.y + uint(op.ox), op.tile);
        uint k = ty.x * op.tiles_x + tx.x;
        uint slow_slot = f[2u * k];
        uint fast_slot = f[2u * k + 1u];
        if (slow_slot == 0xffffffffu || (film && fast_slot == 0xffffffffu)) return;
        uint inside_tile = ty.y * op.tile + tx.y;
        slow_at = 3u * (slow_slot * op.tile * op.tile + inside_tile);
        fast_at = 3u * (fast_slot * op.tile * op.tile + inside_tile);
    }

    vec3 px = read3(1u, i);
    float l = y_to_lstar(luminance(px));

    precise float ds = (l - 0.12) / 0.17;
    precise float dm = (l - 0.5) / 0.17;
    precise float dh = (l - 0.88) / 0.17;
    precise float ws = exp(-ds * ds);
    precise float wm = exp(-dm * dm);
    precise float wh = exp(-dh * dh);
    precise float wsum = ws + wm + wh;
    precise float weight;
    // Far outside 0..1 all three bells underflow; the nearest one is meant.
    if (wsum > 0.0)
        weight = (ws * look.bands.x + wm * look.bands.y + wh * look.bands.z) / wsum;
    else
        weight = l > 0.5 ? look.bands.z : look.bands.x;

    float amplitude = look.grain.x;
    precise float resp = amplitude * response_at(l);
    float low = look.consts2.z;
    float high = look.consts2.w;
    precise float span = high - low;
    precise float t = span > 0.0 ? clamp_keep((l - low) / span) : (l >= high ? 1.0 : 0.0);
    precise float black = look.grain.w * (1.0 - t * t * (3.0 - 2.0 * t));

    vec3 layers = in_film ? layer_exposures(read3(0u, i)) : vec3(0.0);
    float rms = g[0];
    float delta = look.ranges.z;
    vec3 result;
    for (int ch = 0; ch < 3; ++ch) {
        precise float s = log2(max_num(layers[ch], 1e-6) / 0.18);
        precise float gr = c[slow_at + uint(ch)];
        if (film) {
            precise float u = 1.0 / (1.0 + exp(look.consts2.y * (s + delta)));
            gr = sqrt(1.0 - u) * gr + sqrt(u) * d[fast_at + uint(ch)];
        }
        precise float flat_grain = (resp + black) * gr;
        precise float inside = flat_grain;
        if (in_film) {
            float h = look.consts2.x;
            float l0 = lstar_at(ch, s);
            precise float slope = (lstar_at(ch, s + h) - lstar_at(ch, s - h)) / (2.0 * h);
            precise float stops =
                min_num(amplitude * response_at(l0) / max_num(slope, look.consts.w), look.consts.z);
            precise float sigma = stops * rms;
            precise float bias = (lstar_at(ch, s + sigma) + lstar_at(ch, s - sigma)) / 2.0 - l0;
            inside = lstar_at(ch, s + stops * gr) - l0 - bias + black * gr;
        }
        float oc = px[ch];
        precise float embedded = lstar_to_y(y_to_lstar(oc) + inside * weight);
        precise float overlay = srgb_to_linear(clamp01(srgb_from_linear(oc) + flat_grain * weight));
        precise float r = overlay + (embedded - overlay) * look.grain.y;
        // A NaN anywhere (a NaN input or field value) keeps the clamped input.
        result[ch] = isnan(r) ? clamp01(oc) : clamp01(r);
    }
    write_b(i, result);
}
