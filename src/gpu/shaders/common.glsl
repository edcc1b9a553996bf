// Bindings, records and small helpers shared by every entry point. The Op and
// Look blocks mirror src/gpu/op.hpp and src/gpu/look.hpp byte for byte.

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

const uint LUT_SIZE = 1024u;
const uint SPECTRAL_N = 61u;
const uint SPECTRAL_NODES = 3721u;
const uint MAX_TAPS = 512u;
const uint WG = 256u;

layout(std140, set = 0, binding = 0) uniform OpBlock {
    uint w;
    uint h;
    uint channels;
    uint mode;
    int ox;
    int oy;
    uint seed;
    uint radius;
    uint taps;
    uint src_w;
    uint margin;
    uint tile;
    uint tiles_x;
    uint taps_down;
    uint unused1;
    uint unused2;
    vec4 s;
    vec4 m[3];
    vec4 k[128];
} op;

layout(std430, set = 0, binding = 1) readonly buffer LookBlock {
    vec4 matrix[3];
    vec4 mono_weights;
    vec4 neutral_weights;
    vec4 tint;
    vec4 top;
    uvec4 flags;
    uvec4 flags2;
    vec4 colour;
    vec4 ranges;
    vec4 consts;
    vec4 consts2;
    vec4 grain;
    vec4 bands;
    vec4 tweaks[16];
    vec4 inverse[3];
    vec4 interimage[3];
    vec4 adjacency;
    vec4 adjacency_gain;
    vec4 floor_;
    vec4 lut[1024];
    vec4 lut_lstar[1024];
    vec4 density[1024];
    float response[12];
    vec4 spectral_range;
    vec4 spectral[3721];
} look;

layout(std430, set = 0, binding = 2) buffer BufA { float a[]; };
layout(std430, set = 0, binding = 3) buffer BufB { float b[]; };
layout(std430, set = 0, binding = 4) buffer BufC { float c[]; };
layout(std430, set = 0, binding = 5) buffer BufD { float d[]; };
layout(std430, set = 0, binding = 6) buffer BufE { float e[]; };
// f holds u32 slot tables in the passes that read the grain atlas: they
// read its bits as they are, never as floats.
#ifdef F_HOLDS_SLOTS
layout(std430, set = 0, binding = 7) readonly buffer BufF { uint f[]; };
#else
layout(std430, set = 0, binding = 7) buffer BufF { float f[]; };
#endif
layout(std430, set = 0, binding = 8) buffer BufG { float g[]; };

// The thread's index over the whole grid (more than 65,535 groups spill into y).
uint index() { return gl_GlobalInvocationID.x + gl_GlobalInvocationID.y * gl_NumWorkGroups.x * WG; }

float tap(uint j) { return op.k[j / 4u][j % 4u]; }

// (n / d, n % d) through a float quotient stepped to the exact one: a divide
// by a number known only at run time is a slow loop of scalar steps on many
// devices, a float divide is one vector instruction.
uvec2 divmod(uint n, uint d) {
    uint q = uint(float(n) / float(d));
    while (q * d > n) --q;
    while ((q + 1u) * d <= n) ++q;
    return uvec2(q, n - q * d);
}

vec3 read3(uint buffer_index, uint i) {
    if (buffer_index == 0u) return vec3(a[3u * i], a[3u * i + 1u], a[3u * i + 2u]);
    return vec3(b[3u * i], b[3u * i + 1u], b[3u * i + 2u]);
}

void write_a(uint i, vec3 v) {
    a[3u * i] = v.x;
    a[3u * i + 1u] = v.y;
    a[3u * i + 2u] = v.z;
}

void write_b(uint i, vec3 v) {
    b[3u * i] = v.x;
    b[3u * i + 1u] = v.y;
    b[3u * i + 2u] = v.z;
}

// Minimum and maximum that ignore a NaN operand (GLSL's min and max leave
// NaN undefined): a NaN b gives a, as the processor's fmax and fmin.
float max_num(float x, float y) { return (x > y || isnan(y)) ? x : y; }
float min_num(float x, float y) { return (x < y || isnan(y)) ? x : y; }
// x clamped to 0..1, NaN to 0.
float clamp01(float x) { return min_num(max_num(x, 0.0), 1.0); }
vec3 clamp01(vec3 v) { return vec3(clamp01(v.x), clamp01(v.y), clamp01(v.z)); }
// t²(3 − 2t) of t clamped to 0..1 (GLSL's smoothstep is undefined for an empty range).
float smooth01(float t) {
    t = clamp01(t);
    return t * t * (3.0 - 2.0 * t);
}

float luminance(vec3 v) { return 0.2126 * v.x + 0.7152 * v.y + 0.0722 * v.z; }

// atan2 with atan(0, 0) = 0, which GLSL leaves undefined.
float atan2_safe(float y, float x) {
    if (x == 0.0 && y == 0.0) return 0.0;
    return atan(y, x);
}

// A cube root that keeps the sign (GLSL's pow is undefined for x < 0).
float cbrt_signed(float x) {
    if (x == 0.0 || isnan(x)) return x;
    return sign(x) * pow(abs(x), 1.0 / 3.0);
}

// The value mod 360, never negative (fmod's sign of the dividend, then up).
float mod360(float v) {
    float m = v - 360.0 * trunc(v / 360.0);
    if (m < 0.0) m += 360.0;
    return m;
}

// sRGB encoding of a value clamped to 0..1.
float srgb_from_linear(float v) {
    v = clamp01(v);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * pow(v, 1.0 / 2.4) - 0.055;
}
