// HEIC and HEIF through libheif. The samples come out as 16-bit RGB with the
// ICC bytes of the space they are in: the file's own profile, or one made
// from its colour description (nclx), or none for sRGB. PQ and HLG images are
// brought to linear light relative to standard white (203 cd/m²), moved into
// Display P3, given a shoulder above 0.8 and encoded with the sRGB curve.
#include "decode/heif.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <lcms2.h>
#include <dlfcn.h>
#include <libheif/heif.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include "color_math/color_math.hpp"
#include "file/file.hpp"

namespace decode::heif {
namespace {

// libheif and its codecs (a dozen libraries, some of them large) are opened
// when the first HEIF photo is, so every other run starts without mapping them.
#define KAVRIK_HEIF_CALLS(X) \
    X(heif_context_alloc) \
    X(heif_context_free) \
    X(heif_context_get_primary_image_handle) \
    X(heif_context_read_from_file) \
    X(heif_context_set_maximum_image_size_limit) \
    X(heif_decode_image) \
    X(heif_decoding_options_alloc) \
    X(heif_decoding_options_free) \
    X(heif_image_get_bits_per_pixel_range) \
    X(heif_image_get_height) \
    X(heif_image_get_plane_readonly) \
    X(heif_image_get_width) \
    X(heif_image_handle_get_color_profile_type) \
    X(heif_image_handle_get_height) \
    X(heif_image_handle_get_luma_bits_per_pixel) \
    X(heif_image_handle_get_nclx_color_profile) \
    X(heif_image_handle_get_raw_color_profile) \
    X(heif_image_handle_get_raw_color_profile_size) \
    X(heif_image_handle_get_width) \
    X(heif_image_handle_release) \
    X(heif_image_release) \
    X(heif_nclx_color_profile_free)

// Turns a HEIF file into packed 16-bit RGB samples plus the profile bytes that describe them. A
// read opens the file, tests the header size, settles the colour space, decodes, widens the
// samples, converts HDR ones and attaches the profile. The pixel count and profile queries share
// the opening step but stop before decoding. Calls into libheif go through one table of function
// pointers, filled on first use and shared by the whole process. The opening step has to find that
// table before anything else here, deleters included, may use it.
struct Calls {
// decltype does not evaluate its operand, so naming a libheif function here takes its type from
// the header without making the program link against the library.
#define KAVRIK_HEIF_FIELD(name) decltype(&::name) name = nullptr;
    KAVRIK_HEIF_CALLS(KAVRIK_HEIF_FIELD)
#undef KAVRIK_HEIF_FIELD
};

// Null when the library or one of its calls cannot be had: no HEIF photo
// opens then.
const Calls* library() {
    // A function-local static is initialised once, even when several threads arrive together, and
    // a failure is remembered too: later calls get the same null without another attempt to load.
    static const Calls* const ready = []() -> const Calls* {
        void* handle = ::dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return nullptr;
        // Static, so the table outlives the lambda whose return value points into it.
        static Calls calls;
// The names in the list serve twice, as the field and as the string looked up. One symbol that is
// not found makes the whole table unavailable, so code holding the table need not test single
// pointers.
#define KAVRIK_HEIF_FIND(name) \
    calls.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
    if (calls.name == nullptr) return nullptr;
        KAVRIK_HEIF_CALLS(KAVRIK_HEIF_FIND)
#undef KAVRIK_HEIF_FIND
        return &calls;
    }();
    return ready;
}

// Only reached once open() has found the library.
const Calls& lib() { return *library(); }

// The deleters fetch the table themselves. unique_ptr does not call a deleter for a null pointer,
// so an empty owner never reaches the table.
struct ContextDeleter {
    void operator()(heif_context* c) const { lib().heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { lib().heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { lib().heif_image_release(i); }
};
struct NclxDeleter {
    void operator()(heif_color_profile_nclx* n) const { lib().heif_nclx_color_profile_free(n); }
};

// Members are destroyed in reverse order of declaration, so the image handle is released before
// the context it came from.
struct Opened {
    std::unique_ptr<heif_context, ContextDeleter> context;
    std::unique_ptr<heif_image_handle, HandleDeleter> handle;
};

// Opens the file and finds its primary image without decoding any pixels. Every failure gives
// none, and whatever was acquired before it is released by the owners inside the result.
std::optional<Opened> open(const std::filesystem::path& path) {
    // This test has to stay first: lib() dereferences the table pointer unchecked, and the next
    // lines depend on it.
    if (library() == nullptr) return std::nullopt;
    Opened o;
    o.context.reset(lib().heif_context_alloc());
    if (!o.context) return std::nullopt;
    // libheif's own side limit (32,768) is below ours, and it would report a
    // larger photo as damaged; ours is tested from the header before decoding.
    lib().heif_context_set_maximum_image_size_limit(o.context.get(), 1 << 20);
    // libheif opens files by name: it is given the regular file we opened,
    // so a pipe named like a photo never blocks it.
    auto fd = file::open_regular(path);
    if (!fd) return std::nullopt;
    // The name is made from the open descriptor, so the descriptor is closed only after libheif
    // has read by that name. The result is tested after the close, so a failed read does not leak
    // it.
    const auto read = lib().heif_context_read_from_file(o.context.get(), file::name_of_open(*fd).c_str(), nullptr);
    ::close(*fd);
    if (read.code != heif_error_Ok) return std::nullopt;
    heif_image_handle* h = nullptr;
    if (lib().heif_context_get_primary_image_handle(o.context.get(), &h).code != heif_error_Ok || !h) return std::nullopt;
    o.handle.reset(h);
    return o;
}

struct Space {
    std::optional<std::vector<std::uint8_t>> icc;  // an embedded profile wins
    Transfer transfer = Transfer::srgb;
    Primaries primaries = Primaries::rec709;
};

// Looks for an ICC profile first and for the nclx description second. With neither, the defaults
// stand: the sRGB curve with Rec. 709 primaries.
Space space_of(heif_image_handle* h) {
    Space s;
    const heif_color_profile_type type = lib().heif_image_handle_get_color_profile_type(h);
    if (type == heif_color_profile_type_rICC || type == heif_color_profile_type_prof) {
        const std::size_t n = lib().heif_image_handle_get_raw_color_profile_size(h);
        // Empty profiles and those above 64 MiB (67,108,864 bytes) are passed over before memory
        // is set aside for them; the nclx description is then consulted instead.
        if (n > 0 && n <= 64u << 20) {
            // Bytes 16 to 19 of an ICC header hold the colour space signature, hence the minimum
            // of 20 bytes before the comparison.
            std::vector<std::uint8_t> bytes(n);
            // Samples come out as RGB: only an RGB profile describes them; a grey
            // or other profile is dropped and the samples taken as sRGB.
            if (lib().heif_image_handle_get_raw_color_profile(h, bytes.data()).code == heif_error_Ok && bytes.size() >= 20 &&
                std::memcmp(bytes.data() + 16, "RGB ", 4) == 0)
                s.icc = std::move(bytes);
        }
        if (s.icc) return s;
    }
    heif_color_profile_nclx* raw = nullptr;
    if (lib().heif_image_handle_get_nclx_color_profile(h, &raw).code != heif_error_Ok || !raw) return s;
    std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(raw);
    switch (nclx->transfer_characteristics) {
        case heif_transfer_characteristic_ITU_R_BT_2100_0_PQ: s.transfer = Transfer::pq; break;
        case heif_transfer_characteristic_ITU_R_BT_2100_0_HLG: s.transfer = Transfer::hlg; break;
        case heif_transfer_characteristic_linear: s.transfer = Transfer::linear; break;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_M: s.transfer = Transfer::gamma22; break;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G: s.transfer = Transfer::gamma28; break;
        // Curves not listed above, BT.709 among them, are treated as sRGB; unlisted primaries
        // below likewise become Rec. 709.
        default: s.transfer = Transfer::srgb; break;
    }
    switch (nclx->color_primaries) {
        case heif_color_primaries_ITU_R_BT_2020_2_and_2100_0: s.primaries = Primaries::rec2020; break;
        case heif_color_primaries_SMPTE_EG_432_1:
        case heif_color_primaries_SMPTE_RP_431_2: s.primaries = Primaries::p3; break;
        default: s.primaries = Primaries::rec709; break;
    }
    return s;
}

// An embedded ICC profile switches the HDR path off, whatever the transfer: space_of returns
// before reading the nclx description when it has accepted a profile.
bool is_hdr(const Space& s) { return !s.icc && (s.transfer == Transfer::pq || s.transfer == Transfer::hlg); }

// Chromaticities x and y of red, green and blue. The third number is the luminance Y, which
// rgb_to_xyz leaves unused because it derives the luminances from the white point.
cmsCIExyYTRIPLE primaries_of(Primaries p) {
    switch (p) {
        case Primaries::rec2020: return {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
        case Primaries::p3: return {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
        case Primaries::rec709: break;
    }
    return {{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}};
}

// ICC bytes of an RGB space with D65 white, or none.
std::optional<std::vector<std::uint8_t>> make_icc(Primaries primaries, Transfer transfer) {
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE prim = primaries_of(primaries);
    cmsToneCurve* curve = nullptr;
    switch (transfer) {
        case Transfer::linear: curve = cmsBuildGamma(nullptr, 1.0); break;
        case Transfer::gamma22: curve = cmsBuildGamma(nullptr, 2.2); break;
        case Transfer::gamma28: curve = cmsBuildGamma(nullptr, 2.8); break;
        default: {
            // Parametric type 4 takes gamma, a, b, c, d: (a·x + b)^gamma from d upwards and c·x
            // below. At x = 0.04045 both branches give about 0.00313, so the curve has no visible
            // step.
            const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
            curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
        }
    }
    if (!curve) return std::nullopt;
    // One curve serves all three channels, so it is freed once, after the profile has been
    // created.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &prim, curves);
    cmsFreeToneCurve(curve);
    if (!p) return std::nullopt;
    cmsUInt32Number n = 0;
    std::optional<std::vector<std::uint8_t>> out;
    // The first call has no buffer and only reports the size needed; the second fills a buffer of
    // that size. The profile is closed whichever of them fails.
    if (cmsSaveProfileToMem(p, nullptr, &n) && n > 0) {
        std::vector<std::uint8_t> bytes(n);
        if (cmsSaveProfileToMem(p, bytes.data(), &n)) out = std::move(bytes);
    }
    cmsCloseProfile(p);
    return out;
}

const std::optional<std::vector<std::uint8_t>>& display_p3() {
    static const auto bytes = make_icc(Primaries::p3, Transfer::srgb);
    return bytes;
}

// The profile bytes of the samples a read produces.
std::optional<std::vector<std::uint8_t>> target_icc(const Space& s) {
    if (s.icc) return s.icc;
    if (is_hdr(s)) return display_p3();
    if (s.primaries == Primaries::rec709 && s.transfer == Transfer::srgb) return std::nullopt;
    return make_icc(s.primaries, s.transfer);
}

using Mat = std::array<double, 9>;

// Builds the matrix from linear RGB to XYZ, row by row. Each primary starts as a column with Y =
// 1: Rec. 709 red (0.640, 0.330) gives about 1.939, 1, 0.091. The columns are then scaled to meet
// at D65.
Mat rgb_to_xyz(Primaries p) {
    cmsCIExyYTRIPLE t = primaries_of(p);
    const double wx = 0.3127, wy = 0.3290;
    const cmsCIExyY* c[3] = {&t.Red, &t.Green, &t.Blue};
    Mat m{};
    for (int i = 0; i < 3; ++i) {
        m[0 * 3 + i] = c[i]->x / c[i]->y;
        m[1 * 3 + i] = 1.0;
        m[2 * 3 + i] = (1.0 - c[i]->x - c[i]->y) / c[i]->y;
    }
    // Scale the columns so that RGB (1, 1, 1) is the white point.
    const double W[3] = {wx / wy, 1.0, (1.0 - wx - wy) / wy};
    const double a = m[0], b = m[1], cc = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], k = m[8];
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + cc * (d * h - e * g);
    const Mat inv{(e * k - f * h) / det, (cc * h - b * k) / det, (b * f - cc * e) / det,
                  (f * g - d * k) / det, (a * k - cc * g) / det, (cc * d - a * f) / det,
                  (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
    // Solving for the scales with the inverse gives the luminance share of each primary, since the
    // middle row was all ones: about 0.2126, 0.7152 and 0.0722 for Rec. 709.
    double s[3];
    for (int r = 0; r < 3; ++r) s[r] = inv[r * 3] * W[0] + inv[r * 3 + 1] * W[1] + inv[r * 3 + 2] * W[2];
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) m[r * 3 + i] *= s[i];
    return m;
}

// Goes from the source RGB to XYZ and back through the inverse of the P3 matrix. Both sides use
// the same white, so equal R, G and B stay equal, apart from rounding.
Mat to_p3(Primaries from) {
    Mat src = rgb_to_xyz(from), dst = rgb_to_xyz(Primaries::p3);
    const double a = dst[0], b = dst[1], c = dst[2], d = dst[3], e = dst[4], f = dst[5], g = dst[6], h = dst[7],
                 k = dst[8];
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    const Mat inv{(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det,
                  (f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det,
                  (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
    Mat out{};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) out[r * 3 + i] += inv[r * 3 + j] * src[j * 3 + i];
    return out;
}

// Signal 0..1 to linear light where 1.0 is standard white (203 cd/m²).
float pq_to_linear(float e) {
    constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0, c1 = 3424.0 / 4096.0,
                     c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
    // Undoes the outer power, then the rational part, then the inner power. Signal 0 makes p - c1
    // negative, and the clamp turns it into 0 rather than a power of a negative number. Signal 1
    // gives y = 1, which is 10000 / 203, about 49.26.
    const double p = std::pow(std::max(static_cast<double>(e), 0.0), 1.0 / m2);
    const double y = std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
    return static_cast<float>(y * 10000.0 / 203.0);
}

// HLG inverse OETF (scene light 0..1).
double hlg_scene(double e) {
    constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    e = std::clamp(e, 0.0, 1.0);
    // The square branch and the logarithmic branch meet at 0.5, where both give about 0.0833
    // (1/12). A signal of 1 gives about 1.
    return e <= 0.5 ? e * e / 3.0 : (std::exp((e - c) / a) + b) / 12.0;
}

}  // namespace

// Anything but PQ is decoded as HLG, so callers must test for HDR first, as read() does. Samples
// left over after the last whole triple are not touched.
void hdr_to_p3(std::span<std::uint16_t> samples, Transfer transfer, Primaries primaries) {
    const Mat m = to_p3(primaries);
    const std::size_t n = samples.size() / 3;
    const auto& enc = color_math::ENCODE();
    (void)enc;  // built once before the parallel loop
    // Each pixel reads and writes its own three samples, so ranges can run side by side in place.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1 << 14), [&](const auto& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            std::uint16_t* px = &samples[i * 3];
            double lin[3];
            if (transfer == Transfer::pq) {
                for (int c = 0; c < 3; ++c) lin[c] = pq_to_linear(px[c] / 65535.0f);
            } else {
                double scene[3];
                for (int c = 0; c < 3; ++c) scene[c] = hlg_scene(px[c] / 65535.0);
                // Display light with a 1000 cd/m² peak (system gamma 1.2), relative to 203 cd/m².
                const double ys = 0.2627 * scene[0] + 0.6780 * scene[1] + 0.0593 * scene[2];
                // The gain is luminance to the power 1.2 - 1, and the same gain on all channels
                // keeps their ratios. For grey at signal 0.75 the scene light is about 0.265 and
                // the gain 0.767, so the result is 1000 × 0.203 / 203, about 1.0. Black skips the
                // power and stays 0.
                const double gain = ys > 0 ? std::pow(ys, 0.2) : 0.0;
                for (int c = 0; c < 3; ++c) lin[c] = 1000.0 * gain * scene[c] / 203.0;
            }
            float rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = static_cast<float>(m[c * 3] * lin[0] + m[c * 3 + 1] * lin[1] + m[c * 3 + 2] * lin[2]);
            // The shoulder works on linear P3 values, so it comes after the matrix and before the
            // sRGB curve. It also removes the negatives that colours outside P3 leave.
            paper_white(rgb);
            for (int c = 0; c < 3; ++c) {
                float e = color_math::linear_to_srgb(rgb[c]);
                float v = std::round(e * 65535.0f);
                px[c] = static_cast<std::uint16_t>(std::clamp(v, 0.0f, 65535.0f));
            }
        }
    });
}

bool is_heif(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // A name without a dot, or with its last dot in first place such as ".heic", has no extension.
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == "heic" || ext == "heif" || ext == "hif";
}

bool reads_hdr() { return true; }

// Scaling all three channels by one factor keeps the hue, where clipping each alone would shift
// it. A largest value of 1.0 becomes 0.8 + 0.2 × (1 - 1/e), about 0.926; at 0.8 the curve starts
// with slope 1, so there is no visible edge.
void paper_white(float* rgb) {
    // Negative and non-finite values become 0 first, so the maximum and the division below work on
    // ordinary numbers.
    for (int c = 0; c < 3; ++c)
        if (!std::isfinite(rgb[c]) || rgb[c] < 0.0f) rgb[c] = 0.0f;
    const float m = std::max({rgb[0], rgb[1], rgb[2]});
    if (m > 0.8f) {
        const float knee = 1.0f - 0.8f;
        const float y = 0.8f + knee * (1.0f - std::exp(-(m - 0.8f) / knee));
        const float k = y / m;
        for (int c = 0; c < 3; ++c) rgb[c] *= k;
    }
}

// Tests sizes from the header before the costly decode, and asks keep() once, between the two. A
// file that cannot be opened and a missing library both come back as damaged.
Result read(const std::filesystem::path& path, const KeepGoing& keep, std::uint64_t pixel_limit,
            std::uint32_t side_limit) {
    try {
        auto o = open(path);
        if (!o) return Failure::damaged;
        const int w = lib().heif_image_handle_get_width(o->handle.get());
        const int h = lib().heif_image_handle_get_height(o->handle.get());
        if (w <= 0 || h <= 0) return Failure::damaged;
        // The product is taken in 64 bits, because two int sides can overflow 32.
        if (std::uint64_t(std::max(w, h)) > side_limit || std::uint64_t(w) * std::uint64_t(h) > pixel_limit)
            return Failure::too_large;
        if (!keep()) return Stopped{};

        const Space space = space_of(o->handle.get());
        const int bits = lib().heif_image_handle_get_luma_bits_per_pixel(o->handle.get());
        const bool wide = bits > 8;
        heif_decoding_options* options = lib().heif_decoding_options_alloc();
        heif_image* raw = nullptr;
        heif_error err = lib().heif_decode_image(o->handle.get(), &raw, heif_colorspace_RGB,
                                           wide ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB,
                                           options);
        // The options are freed and the image is given an owner before the error is looked at, so
        // the early return leaks neither.
        lib().heif_decoding_options_free(options);
        std::unique_ptr<heif_image, ImageDeleter> image(raw);
        if (err.code != heif_error_Ok || !image) return Failure::damaged;

        Photo photo;
        // From here on the size is that of the decoded image, not the header's, so the buffer and
        // the row loops follow what was really produced.
        photo.width = static_cast<std::uint32_t>(lib().heif_image_get_width(image.get(), heif_channel_interleaved));
        photo.height = static_cast<std::uint32_t>(lib().heif_image_get_height(image.get(), heif_channel_interleaved));
        if (photo.width == 0 || photo.height == 0 || !within_limits(photo.width, photo.height)) return Failure::damaged;
        int stride = 0;
        const std::uint8_t* plane = lib().heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
        if (!plane || stride <= 0) return Failure::damaged;
        // Rows may be padded, so the stride can exceed the packed row; a shorter one would make
        // the copy read past the row and is refused.
        const std::size_t row_bytes = std::size_t(photo.width) * 3 * (wide ? 2 : 1);
        if (static_cast<std::size_t>(stride) < row_bytes) return Failure::damaged;
        photo.samples.resize(std::size_t(photo.width) * photo.height * 3);
        const int stored_bits = wide ? lib().heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) : 8;
        // The largest stored value, from the stored depth: 10 bits give 1023.
        const double max_in = wide ? double((1u << std::clamp(stored_bits, 9, 16)) - 1) : 255.0;
        tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, photo.height, 32), [&](const auto& r) {
            for (std::uint32_t y = r.begin(); y < r.end(); ++y) {
                const std::uint8_t* src = plane + std::size_t(stride) * y;
                std::uint16_t* dst = photo.samples.data() + std::size_t(y) * photo.width * 3;
                const std::size_t n = std::size_t(photo.width) * 3;
                if (!wide) {
                    // 257 maps 8 bits onto the full 16-bit range exactly: 255 becomes 65535 and
                    // 128 becomes 32896.
                    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint16_t>(src[i] * 257);
                } else {
                    for (std::size_t i = 0; i < n; ++i) {
                        // The low byte comes first, as asked for in the decode call: bytes FF 03
                        // give 1023. At 10 bits that scales to 65535, and 512 to 32800. The
                        // minimum stops values above the stated depth from wrapping in the cast.
                        const unsigned v = unsigned(src[2 * i]) | unsigned(src[2 * i + 1]) << 8;
                        dst[i] = static_cast<std::uint16_t>(std::min(65535.0, std::round(v * 65535.0 / max_in)));
                    }
                }
            }
        });
        // The copy is complete and the plane pointer is no longer used, so the decoded image is
        // released before the HDR pass and the profile work.
        image.reset();
        if (is_hdr(space)) hdr_to_p3(photo.samples, space.transfer, space.primaries);
        photo.icc = target_icc(space);
        return photo;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported as a photo that is too large, not as damage.
        return Failure::too_large;
    }
}

std::optional<std::uint64_t> pixel_count(const std::filesystem::path& path) {
    auto o = open(path);
    if (!o) return std::nullopt;
    const int w = lib().heif_image_handle_get_width(o->handle.get());
    const int h = lib().heif_image_handle_get_height(o->handle.get());
    if (w <= 0 || h <= 0) return std::nullopt;
    return std::uint64_t(w) * std::uint64_t(h);
}

// None has two meanings here: the file could not be opened, or its samples are plain sRGB.
std::optional<std::vector<std::uint8_t>> icc_profile(const std::filesystem::path& path) {
    auto o = open(path);
    if (!o) return std::nullopt;
    return target_icc(space_of(o->handle.get()));
}

}  // namespace decode::heif
