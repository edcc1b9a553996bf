// Tone tables, layer exposures, OKLab and the film colour of one pixel, as
// the processor's colour chain computes them (film/color.cpp).

const float LUT_MIN = -7.0;
const float LUT_MAX = 10.0;
const float FLOOR_NEAR = 1.0e-4;
const float FILM_L_FADE = 0.01;
const float DEG = 3.14159265358979323846 / 180.0;

bool mono_stock() { return look.flags.x != 0u; }
bool negative_stock() { return look.flags.z != 0u; }

float stops_of(float exposure) { return log2(max_num(exposure, 1e-6) / 0.18); }

// Table position of stops s: entry i (at most 1022) and the fraction past it.
void lut_position(float s, out uint i, out float t) {
    float p = max_num((s - LUT_MIN) * 1023.0 / 17.0, 0.0);
    i = min(uint(p), LUT_SIZE - 2u);
    t = p - float(i);
}

float tone_at(int ch, float s) {
    if (s >= LUT_MAX) return 1.0 - (1.0 - look.top[ch]) * exp2(-(s - LUT_MAX));
    uint i;
    float t;
    lut_position(s, i, t);
    float lo = look.lut[i][ch];
    return lo + t * (look.lut[i + 1u][ch] - lo);
}

float tone(int ch, float exposure) { return tone_at(ch, stops_of(exposure)); }

float y_to_lstar(float y) {
    float yp = max_num(y, 0.0);
    float f = yp > 0.008856 ? cbrt_signed(yp) : 7.787 * yp + 0.13793103;
    return (116.0 * f - 16.0) / 100.0;
}

float lstar_to_y(float l) {
    float f = (l * 100.0 + 16.0) / 116.0;
    if (f > 0.2069) return f * f * f;
    return max_num((f - 0.13793103) / 7.787, 0.0);
}

float lstar_at(int ch, float s) {
    if (s >= LUT_MAX) return y_to_lstar(tone_at(ch, s));
    uint i;
    float t;
    lut_position(s, i, t);
    float lo = look.lut_lstar[i][ch];
    return lo + t * (look.lut_lstar[i + 1u][ch] - lo);
}

// The layer's density at stops s; flat outside the table.
float density_at(int ch, float s) {
    float p = min_num(max_num((s - LUT_MIN) * (1023.0 / 17.0), 0.0), 1023.0);
    uint i = min(uint(p), LUT_SIZE - 2u);
    float lo = look.density[i][ch];
    return lo + (p - float(i)) * (look.density[i + 1u][ch] - lo);
}

float layer_stops(float e) { return stops_of(e); }

vec3 spectral_correction(vec3 rgb) {
    if (look.spectral_range.w == 0.0) return vec3(0.0);
    float sum = rgb.x + rgb.y + rgb.z;
    if (!(sum > look.spectral_range.z)) return vec3(0.0);
    float u = min_num(max_num((rgb.x / sum - look.spectral_range.x) * look.spectral_range.y, 0.0), 59.9999);
    float v = min_num(max_num((rgb.y / sum - look.spectral_range.x) * look.spectral_range.y, 0.0), 59.9999);
    uint iu = uint(u);
    uint iv = uint(v);
    float fu = u - float(iu);
    float fv = v - float(iv);
    vec3 n00 = look.spectral[iv * SPECTRAL_N + iu].xyz;
    vec3 n10 = look.spectral[iv * SPECTRAL_N + iu + 1u].xyz;
    vec3 n01 = look.spectral[(iv + 1u) * SPECTRAL_N + iu].xyz;
    vec3 n11 = look.spectral[(iv + 1u) * SPECTRAL_N + iu + 1u].xyz;
    vec3 top_row = n00 + fu * (n10 - n00);
    vec3 bottom_row = n01 + fu * (n11 - n01);
    return (top_row + fv * (bottom_row - top_row)) * sum;
}

float dot3(vec4 row, vec3 v) { return row.x * v.x + row.y * v.y + row.z * v.z; }

vec3 layer_exposures(vec3 rgb) {
    if (mono_stock()) {
        float e = max_num(dot3(look.mono_weights, rgb), 0.0);
        return vec3(e);
    }
    vec3 corr = spectral_correction(rgb);
    return vec3(max_num(dot3(look.matrix[0], rgb) + corr.x, 0.0), max_num(dot3(look.matrix[1], rgb) + corr.y, 0.0),
                max_num(dot3(look.matrix[2], rgb) + corr.z, 0.0));
}

vec3 inverse_times(vec3 v) { return vec3(dot3(look.inverse[0], v), dot3(look.inverse[1], v), dot3(look.inverse[2], v)); }

vec3 linear_to_oklab(vec3 c) {
    float l = cbrt_signed(0.41222146 * c.x + 0.53633255 * c.y + 0.051445995 * c.z);
    float m = cbrt_signed(0.2119035 * c.x + 0.6806995 * c.y + 0.10739696 * c.z);
    float s = cbrt_signed(0.08830246 * c.x + 0.28171885 * c.y + 0.6299787 * c.z);
    return vec3(0.21045426 * l + 0.7936178 * m - 0.004072047 * s, 1.9779985 * l - 2.4285922 * m + 0.4505937 * s,
                0.025904037 * l + 0.78277177 * m - 0.80867577 * s);
}

vec3 oklab_to_linear(vec3 lab) {
    float l_ = lab.x + 0.39633778 * lab.y + 0.21580376 * lab.z;
    float m_ = lab.x - 0.105561346 * lab.y - 0.06385417 * lab.z;
    float s_ = lab.x - 0.08948418 * lab.y - 1.2914855 * lab.z;
    float l = l_ * l_ * l_;
    float m = m_ * m_ * m_;
    float s = s_ * s_ * s_;
    return vec3(4.0767417 * l - 3.3077116 * m + 0.23096994 * s, -1.268438 * l + 2.6097574 * m - 0.34131938 * s,
                -0.0041960863 * l - 0.7034186 * m + 1.7076147 * s);
}

float chroma_of(float x, float y) { return sqrt(x * x + y * y); }

vec3 hue_tweak(vec3 rgb) {
    vec3 lab = linear_to_oklab(rgb);
    float chroma = chroma_of(lab.y, lab.z);
    if (!(chroma >= 1e-6)) return rgb;
    float hue = mod360(atan2_safe(lab.z, lab.y) / DEG);
    float shift = 0.0;
    float scale = 1.0;
    uint n = look.flags2.x;
    for (uint i = 0u; i < n; ++i) {
        vec4 ta = look.tweaks[i];
        vec4 tb = look.tweaks[(i + 1u) % n];
        float span = mod360(tb.x - ta.x);
        float dist = mod360(hue - ta.x);
        if (dist <= span) {
            float t = span > 0.0 ? dist / span : 0.0;
            float st = t * t * (3.0 - 2.0 * t);
            shift = ta.y + st * (tb.y - ta.y);
            scale = ta.z + st * (tb.z - ta.z);
            break;
        }
    }
    float h = (hue + shift) * DEG;
    return clamp01(oklab_to_linear(vec3(lab.x, chroma * scale * cos(h), chroma * scale * sin(h))));
}

vec3 film_render(vec3 rgb) {
    vec3 l = layer_exposures(rgb);
    if (mono_stock()) {
        float s = stops_of(l.x);
        return vec3(tone_at(0, s), tone_at(1, s), tone_at(2, s));
    }
    vec3 toned = vec3(tone(0, l.x), tone(1, l.y), tone(2, l.z));

    // The print may bend a saturated colour's hue and chroma only so far from
    // the scene's, less so below 3.5 stops over grey on a negative.
    float y = luminance(l);
    vec3 sc = linear_to_oklab(l);
    float scene_chroma = chroma_of(sc.y, sc.z);
    if (y > 0.0 && scene_chroma >= 1e-4) {
        float sy = stops_of(y);
        vec3 grey = linear_to_oklab(vec3(tone_at(0, sy), tone_at(1, sy), tone_at(2, sy)));
        vec3 t = linear_to_oklab(toned);
        float da = t.y - grey.y;
        float db = t.z - grey.z;
        float chroma = chroma_of(da, db);
        if (chroma >= 1e-6) {
            float scene = scene_chroma / max_num(sc.x, 1e-4) * t.x;
            float gain = chroma / max_num(scene, 1e-6);
            if (gain > 1.0) chroma = scene * pow(gain, look.consts.y);
            float kept = look.consts.x;
            if (negative_stock()) {
                float top_layer = max_num(max_num(max_num(l.x, l.y), l.z), 1e-6);
                float rise = (log2(top_layer / 0.18) - 1.5) / (look.ranges.w - 1.5);
                kept = look.consts.x + (1.0 - look.consts.x) * smooth01(rise);
            }
            float angle = atan2_safe(sc.y * db - sc.z * da, sc.y * da + sc.z * db) * kept;
            float ua = sc.y / scene_chroma;
            float ub = sc.z / scene_chroma;
            float ca = cos(angle);
            float sa = sin(angle);
            float ha = ua * ca - ub * sa;
            float hb = ua * sa + ub * ca;
            toned = clamp01(oklab_to_linear(vec3(t.x, grey.y + chroma * ha, grey.z + chroma * hb)));
        }
    }

    // Bleach bypass: kept silver pulls every channel's density toward their mean.
    float mix_silver = look.colour.w;
    if (mix_silver > 0.0) {
        vec3 dens;
        for (int ch = 0; ch < 3; ++ch) {
            float black = max_num(look.lut[0][ch], 1e-6);
            dens[ch] = -log2(max_num(toned[ch], black));
        }
        float mean = (dens.x + dens.y + dens.z) / 3.0;
        for (int ch = 0; ch < 3; ++ch) toned[ch] = exp2(-(dens[ch] + mix_silver * (mean - dens[ch])));
    }

    if (look.flags2.x > 0u) toned = hue_tweak(toned);

    float saturation = look.colour.y;
    if (saturation != 1.0) {
        float yy = luminance(toned);
        for (int ch = 0; ch < 3; ++ch) toned[ch] = clamp01(yy + (toned[ch] - yy) * saturation);
    }
    return toned * look.tint.xyz;
}

vec3 neutral(vec3 v) {
    if (mono_stock()) return vec3(clamp01(dot3(look.neutral_weights, v)));
    return clamp01(v);
}

// The film's output over its black, in OKLab, with lightness and chroma moved
// toward the flat rendering by the curve.
vec3 toned_oklab(vec3 flat_tone, vec3 film, float curve, vec3 floor_v) {
    vec3 black = floor_v;
    // A pixel at the floor starts from this shader's own black, so rounding
    // between the processor's black and ours cannot give it a hue.
    if (any(lessThanEqual(abs(film - floor_v), vec3(FLOOR_NEAR)))) black = film_render(vec3(0.0));
    vec3 range;
    for (int ch = 0; ch < 3; ++ch) range[ch] = max_num((film[ch] - black[ch]) / (1.0 - floor_v[ch]), 0.0);
    vec3 fl = linear_to_oklab(range);
    if (curve >= 1.0) return fl;
    float l0 = linear_to_oklab(flat_tone).x;
    float lightness = l0 + curve * (fl.x - l0);
    float q = lightness / max_num(fl.x, FILM_L_FADE) * min_num(fl.x / FILM_L_FADE, 1.0);
    return vec3(lightness, fl.y * q, fl.z * q);
}

vec3 with_curve(vec3 flat_tone, vec3 film, float curve) {
    if (curve >= 1.0) return film;
    vec3 floor_v = look.floor_.xyz;
    vec3 out_v = clamp01(oklab_to_linear(toned_oklab(flat_tone, film, curve, floor_v)));
    return floor_v + (vec3(1.0) - floor_v) * out_v;
}

vec3 with_colour(vec3 neutral_rgb, vec3 flat_tone, vec3 film, float colour, float curve) {
    vec3 floor_v = look.floor_.xyz;
    vec3 fb = toned_oklab(flat_tone, film, curve, floor_v);
    vec3 n = linear_to_oklab(neutral_rgb);
    float flat_l = linear_to_oklab(flat_tone).x;
    float lightness = max_num(fb.x - (1.0 - colour) * (flat_l - n.x), 0.0);
    float scale = lightness / max_num(n.x, 1e-4);
    float a0 = n.y * scale;
    float b0 = n.z * scale;
    vec3 out_v = clamp01(oklab_to_linear(vec3(lightness, a0 + (fb.y - a0) * colour, b0 + (fb.z - b0) * colour)));
    vec3 fl = floor_v * colour;
    return fl + (vec3(1.0) - fl) * out_v;
}
