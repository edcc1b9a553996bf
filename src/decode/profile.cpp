/*
 * Turns samples into linear light with the built-in sRGB profile's primaries, and fetches ICC
 * profiles and the alpha kind from photo files. Linearize::of reads a profile once and settles on
 * a form: sampled curves, with a matrix for RGB, where the profile allows it, else a Little CMS
 * transform for RGB, else the plain sRGB curve. Linearize::apply then runs that form over the
 * samples in place, across threads. is_broken_profile follows the same curve and matrix steps to
 * find profiles that have these parts but get unusable numbers from them.
 */
#include "decode/profile.hpp"

#include <atomic>
#include <cmath>
#include <cstring>

#include <lcms2.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tiffio.h>

#include "color_math/color_math.hpp"
#include "decode/codec.hpp"
#include "decode/heif.hpp"
#include "decode/tiff_file.hpp"

namespace decode {
namespace {

// Values per task for the per-value loops; pixels per task for the engine.
constexpr std::size_t grain_values = 1 << 18;
// Must stay a multiple of three, or a chunk would split a pixel: 12,288 values are 4,096 RGB
// pixels.
constexpr std::size_t engine_chunk_values = 12'288;

// Little CMS saturates a curve's infinities and overflows to ±1e22, which is
// still a finite float; anything that large counts as not a number here.
constexpr float engine_infinity = 1e21f;

using Matrix3 = std::array<double, 9>;

// One device-to-connection-space table is enough. Such a profile is kept off the curve paths,
// since its curves and colorants need not describe the whole conversion.
bool has_tables(cmsHPROFILE h) {
    return cmsIsTag(h, cmsSigAToB0Tag) || cmsIsTag(h, cmsSigAToB1Tag) || cmsIsTag(h, cmsSigAToB2Tag);
}

// The curve belongs to the profile: do not free it or use it after the profile closes. Null when
// the tag is missing or unreadable.
const cmsToneCurve* curve(cmsHPROFILE h, cmsTagSignature sig) {
    return static_cast<const cmsToneCurve*>(cmsReadTag(h, sig));
}

// The colorant matrix (columns red, green, blue), or none when a colorant is
// missing or all its components are near zero.
std::optional<Matrix3> colorants(cmsHPROFILE h) {
    const cmsTagSignature sigs[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    Matrix3 m{};
    for (int c = 0; c < 3; ++c) {
        auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, sigs[c]));
        if (!xyz) return std::nullopt;
        if (std::fabs(xyz->X) < 1e-4 && std::fabs(xyz->Y) < 1e-4 && std::fabs(xyz->Z) < 1e-4) return std::nullopt;
        m[0 * 3 + c] = xyz->X;
        m[1 * 3 + c] = xyz->Y;
        m[2 * 3 + c] = xyz->Z;
    }
    return m;
}

// Cofactors over the determinant, row by row: for a diagonal of 2, 4, 5 the determinant is 40 and
// the first entry is 20 / 40 = 0.5. Only a zero or non-finite determinant gives none.
std::optional<Matrix3> inverse(const Matrix3& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
    return Matrix3{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
                   (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
                   (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

// Row-major product; applied to a column of RGB, the result acts as y first, then x.
Matrix3 multiply(const Matrix3& x, const Matrix3& y) {
    Matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) out[r * 3 + c] += x[r * 3 + k] * y[k * 3 + c];
    return out;
}

// The matrix from the profile's linear RGB to the built-in sRGB profile's.
std::optional<Matrix3> matrix_to_srgb(const Matrix3& profile) {
    // Worked out once, on the first call, and kept for the life of the process, a failure
    // included.
    static const std::optional<Matrix3> srgb_inverse = [] {
        cmsHPROFILE s = cmsCreate_sRGBProfile();
        // The numbers are copied out here, so the profile can be closed before the inverse is
        // taken.
        auto m = colorants(s);
        cmsCloseProfile(s);
        return m ? inverse(*m) : std::nullopt;
    }();
    if (!srgb_inverse) return std::nullopt;
    // Read right to left: profile RGB to XYZ, then XYZ to sRGB's linear RGB. A profile with sRGB's
    // own colorants gives about the identity.
    return multiply(*srgb_inverse, profile);
}

bool all_finite(const Matrix3& m) {
    for (double v : m)
        if (!std::isfinite(v)) return false;
    return true;
}

struct TransformDeleter {
    void operator()(void* t) const {
        if (t) cmsDeleteTransform(t);
    }
};

// Replaces each value in place. fn runs on several threads at once and in no fixed order, so its
// result may depend on its argument alone.
template <class Fn>
void per_value(std::span<float> values, Fn fn) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values.size(), grain_values), [&](const auto& r) {
        float* v = values.data();
        for (std::size_t i = r.begin(); i < r.end(); ++i) v[i] = fn(v[i]);
    });
}

}  // namespace

void ProfileDeleter::operator()(void* profile) const {
    if (profile) cmsCloseProfile(profile);
}

Profile parse_profile(std::span<const std::uint8_t> bytes) {
    // Refused bytes give the same empty Profile as bytes Little CMS cannot open, so callers have
    // one failure to test.
    if (!within_parse_limits(bytes)) return Profile();
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// An empty profile gives 0, which equals neither the gray nor the RGB signature.
std::uint32_t color_space_of(const Profile& profile) {
    return profile ? static_cast<std::uint32_t>(cmsGetColorSpace(profile.get())) : 0;
}

// Samples the curve at i / 65535, so entry 0 is the curve at 0 and entry 65535 the curve at
// exactly 1. A null curve or one unusable sample gives none.
std::optional<Linearizer> Linearizer::new_(const _cms_curve_struct* c) {
    if (!c) return std::nullopt;
    Linearizer lin;
    lin.table.resize(65536);
    // Milliseconds on one thread, before the photo's decoding starts; each
    // sample is the same whichever thread takes it.
    std::atomic<bool> finite{true};
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, 65536, 4096), [&](const auto& r) {
        for (std::uint32_t i = r.begin(); i < r.end(); ++i) {
            const float v = cmsEvalToneCurveFloat(c, static_cast<float>(static_cast<double>(i) / 65535.0));
            if (!std::isfinite(v) || std::fabs(v) >= engine_infinity) {
                // Relaxed order is enough: the flag only goes from true to false, and parallel_for
                // has joined its tasks before it is read. The return ends this range only; others
                // may still run.
                finite.store(false, std::memory_order_relaxed);
                return;
            }
            lin.table[i] = v;
        }
    });
    if (!finite.load(std::memory_order_relaxed)) return std::nullopt;
    return lin;
}

// Builds a whole table just to test it. A null curve counts as missing, not broken.
bool Linearizer::is_broken(const _cms_curve_struct* c) {
    // Little CMS always gives an evaluator, so broken means a non-finite sample.
    return c && !new_(c);
}

namespace {
// Linear interpolation in the table for 0 to 1, the sRGB formula outside it. For x = 0.3, m is
// 1228.8, so the result lies 0.8 of the way from t[1228] to t[1229].
inline float srgb_curve_in(const std::array<float, color_math::TABLE_SIZE>& t, float x) {
    if (x >= 0.0f && x <= 1.0f) {
        float m = x * 4096.0f;
        auto i = static_cast<std::uint32_t>(m);
        // x = 1 gives m = 4096; held at 4095, the fraction becomes 1 and the result is t[4096],
        // with no read beyond it.
        if (i > 4095) i = 4095;
        return t[i] + (m - static_cast<float>(i)) * (t[i + 1] - t[i]);
    }
    // Values within 0 to 1 are gone by now, so this takes negatives, which stay on the straight
    // segment and never reach pow.
    if (!(x > 0.04045f)) return x / 12.92f;  // also NaN, which stays NaN
    return std::pow((x + 0.055f) / 1.055f, 2.4f);
}

void srgb_all(std::span<float> values) {
    const auto& t = color_math::DECODE();  // looked up once, not per value
    per_value(values, [&t](float v) { return srgb_curve_in(t, v); });
}
}  // namespace

float srgb_curve(float x) { return srgb_curve_in(color_math::DECODE(), x); }

// Not a clamp: finite values pass even outside lo and hi. With lo 0 and hi 1, 3.5 stays 3.5, while
// positive infinity becomes 1 and NaN becomes 0.
void only_finite(std::span<float> values, float lo, float hi) {
    per_value(values, [lo, hi](float v) {
        if (std::isfinite(v)) return v;
        if (std::isnan(v)) return 0.0f;
        return v > 0 ? hi : lo;
    });
}

Linearize Linearize::of(const std::optional<std::vector<std::uint8_t>>& icc) {
    Linearize out;
    if (!icc) return out;
    Profile p = parse_profile(*icc);
    if (!p) return out;  // NoProfile
    cmsHPROFILE h = p.get();
    // A number, not the library's enum: a file may name any colour space.
    const std::uint32_t space = color_space_of(p);
    // From here on, each exit that finds nothing better leaves Fallback: the same sRGB curve as
    // NoProfile, but with non-finite results cleaned up in apply.
    out.form = Form::Fallback;
    if (space == cmsSigGrayData) {
        // Gray profiles with tables stay on Fallback, as the engine transform below takes RGB
        // input only.
        if (has_tables(h)) return out;
        if (auto lin = Linearizer::new_(curve(h, cmsSigGrayTRCTag))) {
            out.form = Form::Gray;
            out.curves.push_back(std::move(*lin));
        }
        return out;
    }
    if (space != cmsSigRgbData) return out;

    const cmsToneCurve* trc[3] = {curve(h, cmsSigRedTRCTag), curve(h, cmsSigGreenTRCTag), curve(h, cmsSigBlueTRCTag)};
    // A failure anywhere in this block is not final: control drops to the engine transform below.
    if (!has_tables(h) && trc[0] && trc[1] && trc[2]) {
        if (auto m = colorants(h)) {
            std::vector<Linearizer> lins;
            for (std::size_t i = 0; i < 3; ++i) {
                // Channels often share one curve tag.
                if (i > 0 && trc[i] == trc[i - 1]) {
                    // back() is the previous channel's table, because a failed curve ends the
                    // loop. Only neighbours are compared, so red and blue sharing a curve that
                    // green does not still costs three tables.
                    lins.push_back(lins.back());
                    continue;
                }
                auto lin = Linearizer::new_(trc[i]);
                // Leaves fewer than three tables, which the size test below turns into the engine
                // path.
                if (!lin) break;
                lins.push_back(std::move(*lin));
            }
            if (lins.size() == 3) {
                auto to_srgb = matrix_to_srgb(*m);
                if (to_srgb && all_finite(*to_srgb)) {
                    out.form = Form::Matrix;
                    out.curves = std::move(lins);
                    for (int i = 0; i < 9; ++i) out.matrix[i] = static_cast<float>((*to_srgb)[i]);
                    return out;
                }
            }
        }
    }
    // Linear output with sRGB primaries puts the engine's results in the same space as the Matrix
    // form's. The profiles may close once the transform exists.
    Profile linear = linear_rec709_profile();
    // No cache: one transform is shared by every worker thread.
    cmsHTRANSFORM t = cmsCreateTransform(h, TYPE_RGB_FLT, linear.get(), TYPE_RGB_FLT, INTENT_PERCEPTUAL,
                                         cmsFLAGS_NOCACHE);
    if (t) {
        out.form = Form::Engine;
        out.transform = std::shared_ptr<void>(t, TransformDeleter{});
    }
    return out;
}

// Works in place. Matrix and Engine need interleaved RGB, three values a pixel; the other forms
// treat each value alone.
void Linearize::apply(std::span<float> rgb) const {
    switch (form) {
        case Form::NoProfile:
            srgb_all(rgb);
            return;  // no clean-up: the sRGB curve maps finite to finite, NaN stays for the caller
        case Form::Fallback:
            srgb_all(rgb);
            break;
        case Form::Gray: {
            const Linearizer& lin = curves[0];
            per_value(rgb, [&lin](float v) { return lin(v); });
            break;
        }
        case Form::Matrix: {
            const std::size_t pixels = rgb.size() / 3;
            const Linearizer &r = curves[0], &g = curves[1], &b = curves[2];
            const std::array<float, 9> m = matrix;
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pixels, grain_values / 3), [&](const auto& range) {
                float* p = rgb.data();
                for (std::size_t i = range.begin(); i < range.end(); ++i) {
                    float* px = p + i * 3;
                    // All three are read before any is written, since each output mixes all the
                    // inputs.
                    const float lr = r(px[0]), lg = g(px[1]), lb = b(px[2]);
                    px[0] = m[0] * lr + m[1] * lg + m[2] * lb;
                    px[1] = m[3] * lr + m[4] * lg + m[5] * lb;
                    px[2] = m[6] * lr + m[7] * lg + m[8] * lb;
                }
            });
            break;
        }
        case Form::Engine: {
            // The engine gets only 0 to 1, so brighter or negative input is cut off in this form,
            // unlike in Matrix.
            per_value(rgb, [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); });
            // Rounded up so the tail gets a chunk: 30,000 values make 3, the last of 5,424 values
            // or 1,808 pixels.
            const std::size_t chunks = (rgb.size() + engine_chunk_values - 1) / engine_chunk_values;
            cmsHTRANSFORM t = transform.get();
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 4), [&](const auto& range) {
                std::vector<float> scratch(engine_chunk_values);
                for (std::size_t c = range.begin(); c < range.end(); ++c) {
                    const std::size_t start = c * engine_chunk_values;
                    const std::size_t len = std::min(engine_chunk_values, rgb.size() - start);
                    // The transform reads this copy and writes to the caller's buffer, so its
                    // input and output do not overlap.
                    std::memcpy(scratch.data(), rgb.data() + start, len * sizeof(float));
                    cmsDoTransform(t, scratch.data(), rgb.data() + start, static_cast<cmsUInt32Number>(len / 3));
                }
            });
            break;
        }
    }
    only_finite(rgb);
}

// True only when the curves or matrix are present and yield unusable numbers. An unreadable
// profile, one with tables, or one lacking a part is not broken.
bool is_broken_profile(std::span<const std::uint8_t> bytes) {
    Profile p = parse_profile(bytes);
    if (!p) return false;
    cmsHPROFILE h = p.get();
    if (has_tables(h)) return false;
    const std::uint32_t space = color_space_of(p);
    if (space == cmsSigGrayData) {
        const cmsToneCurve* g = curve(h, cmsSigGrayTRCTag);
        return g && Linearizer::is_broken(g);
    }
    if (space != cmsSigRgbData) return false;
    const cmsToneCurve* trc[3] = {curve(h, cmsSigRedTRCTag), curve(h, cmsSigGreenTRCTag), curve(h, cmsSigBlueTRCTag)};
    if (!trc[0] || !trc[1] || !trc[2]) return false;
    auto m = colorants(h);
    if (!m) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if ((i == 0 || trc[i] != trc[i - 1]) && Linearizer::is_broken(trc[i])) return true;
    auto to_srgb = matrix_to_srgb(*m);
    return !to_srgb || !all_finite(*to_srgb);
}

// Tries HEIF first, then the reader for the sniffed format or, failing that, the extension's. If
// that reader opens but holds no profile, the TIFF tag is the last try.
std::optional<std::vector<std::uint8_t>> icc_profile(const std::filesystem::path& path) {
    if (heif::is_heif(path)) return heif::icc_profile(path);
    try {
        auto opened = codec::open_file(path);
        if (!opened) return std::nullopt;
        std::FILE* f = *opened;
        std::uint8_t head[16];
        std::size_t n = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        Format format = sniff(head, n);
        if (format == Format::unknown) format = format_from_extension(path);
        if (format == Format::unknown) return std::nullopt;
        auto reader = codec::open(Source{path, {}, format}, format);
        if (!reader) return std::nullopt;
        if (reader->info.icc) return std::move(reader->info.icc);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return tiff_icc_profile(path);
}

// The bytes belong to the open TIFF handle, so they are copied out before it closes on return.
std::optional<std::vector<std::uint8_t>> tiff_icc_profile(const std::filesystem::path& path) {
    auto handle = tiff_file::open(path);
    if (!handle) return std::nullopt;
    std::uint32_t len = 0;
    void* data = nullptr;
    if (!TIFFGetField((*handle)->tif, TIFFTAG_ICCPROFILE, &len, &data) || !data || len == 0) return std::nullopt;
    auto* b = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(b, b + len);
}

// Looks at the first extra sample only. A file that cannot be opened or has no extra samples gives
// false.
bool associated_alpha(const std::filesystem::path& path) {
    auto handle = tiff_file::open(path);
    if (!handle) return false;
    std::uint16_t count = 0;
    std::uint16_t* values = nullptr;
    if (!TIFFGetField((*handle)->tif, TIFFTAG_EXTRASAMPLES, &count, &values) || count == 0 || !values) return false;
    return values[0] == EXTRASAMPLE_ASSOCALPHA;
}

// The built-in sRGB profile with its three curves replaced by gamma 1. The tags keep their own
// copies, so the one curve serves all three and is freed here.
Profile linear_rec709_profile() {
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    if (!h) return Profile();
    cmsToneCurve* identity = cmsBuildGamma(nullptr, 1.0);
    cmsWriteTag(h, cmsSigRedTRCTag, identity);
    cmsWriteTag(h, cmsSigGreenTRCTag, identity);
    cmsWriteTag(h, cmsSigBlueTRCTag, identity);
    cmsFreeToneCurve(identity);
    // A cicp tag would still name a transfer curve that the new tags contradict; writing null
    // removes it.
    if (cmsIsTag(h, cmsSigcicpTag)) cmsWriteTag(h, cmsSigcicpTag, nullptr);
    return Profile(h);
}

}  // namespace decode
