// The highlights' expansion (a photo's top back to the scene's light) and its
// inverse, as film/highlights.cpp computes them.

const float HL_KNEE = 1.5;
const float HL_K = 1.433;
const float HL_P_MAX = 2.5;
const float HL_GREY = 0.18;
const float HL_S_CEILING = 30.0;
const float HL_HEADROOM = 0.1;
const float HL_UNSQUEEZE_REACH = 0.99;

float bend(float q) { return q / (1.0 - q / (2.0 * HL_K)); }
float unbend(float t) { return t / (1.0 + t / (2.0 * HL_K)); }
float p_max_channel() { return HL_KNEE + bend(HL_P_MAX - HL_KNEE); }

float max3(vec3 v) { return max_num(max_num(v.x, v.y), v.z); }

float half_curve(float v, float p_max) {
    if (!(v > 0.5)) return v;
    float p = log2(v / HL_GREY);
    if (!(p > HL_KNEE)) return v;
    float s = p < p_max ? HL_KNEE + bend(p - HL_KNEE) : HL_KNEE + bend(p_max - HL_KNEE) + (p - p_max);
    return HL_GREY * exp2(min_num(s, HL_S_CEILING));
}

float unhalf_curve(float v, float p_max) {
    if (!(v > 0.5)) return v;
    float s = log2(v / HL_GREY);
    if (!(s > HL_KNEE)) return v;
    float s_max = HL_KNEE + bend(p_max - HL_KNEE);
    float p = s < s_max ? HL_KNEE + unbend(s - HL_KNEE) : p_max + (s - s_max);
    return HL_GREY * exp2(p);
}

vec3 squeeze(vec3 rgb) {
    float y = luminance(rgb);
    float reach = max3(rgb) - y;
    float room = max_num(1.0 - y, 0.0);
    if (!(reach > room)) return rgb;
    float u = (reach - room) / HL_HEADROOM;
    float k = (room + HL_HEADROOM * u / (1.0 + u)) / reach;
    return vec3(y) + (rgb - vec3(y)) * k;
}

vec3 unsqueeze(vec3 rgb) {
    float y = luminance(rgb);
    float reach = max3(rgb) - y;
    float room = max_num(1.0 - y, 0.0);
    if (!(reach > room)) return rgb;
    float t = min_num((reach - room) / HL_HEADROOM, HL_UNSQUEEZE_REACH);
    float k = (room + HL_HEADROOM * t / (1.0 - t)) / reach;
    return vec3(y) + (rgb - vec3(y)) * k;
}

vec3 expand3(vec3 rgb) {
    vec3 x = squeeze(rgb);
    float y = luminance(x);
    if (y > 0.0) x *= half_curve(y, HL_P_MAX) / y;
    float pc = p_max_channel();
    return vec3(half_curve(x.x, pc), half_curve(x.y, pc), half_curve(x.z, pc));
}

vec3 compress3(vec3 rgb) {
    float pc = p_max_channel();
    vec3 x = vec3(unhalf_curve(rgb.x, pc), unhalf_curve(rgb.y, pc), unhalf_curve(rgb.z, pc));
    float y = luminance(x);
    if (y > 0.0) x *= unhalf_curve(y, HL_P_MAX) / y;
    return unsqueeze(x);
}

bool inside01(float v) { return v >= 0.0 && v <= 1.0; }

// compress3, then brought inside 0..1 toward its luminance.
vec3 photo3(vec3 rgb) {
    vec3 x = compress3(rgb);
    if (inside01(x.x) && inside01(x.y) && inside01(x.z)) return x;
    float y = luminance(x);
    if (!(y > 0.0)) return vec3(0.0);
    if (y >= 1.0) return vec3(1.0);
    float k = 1.0;
    for (int ch = 0; ch < 3; ++ch) {
        if (x[ch] > 1.0) k = min_num(k, (1.0 - y) / (x[ch] - y));
        else if (x[ch] < 0.0) k = min_num(k, y / (y - x[ch]));
    }
    return clamp(vec3(y) + (x - vec3(y)) * k, 0.0, 1.0);
}
