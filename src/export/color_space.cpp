/*
 * Provides the colour profiles for export and converts sRGB pixel values into them. A target pairs
 * a parsed profile with the bytes to embed; it is either built here once and kept, or taken from
 * the photo's own profile. No target means that plain sRGB will do. to_profile() turns a target
 * into a Converter, preferring its own matrix and curves and falling back to an lcms transform.
 * Tag reads on a shared profile must happen under that profile's mutex, because lcms loads tags on
 * first use.
 */
#include "export/color_space.hpp"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cwchar>
#include <mutex>

#include "color_math/color_math.hpp"
#include "decode/profile.hpp"
#include "i18n/i18n.hpp"
#include "util/text.hpp"

namespace export_::color_space {

// Sole owner of the handle and therefore not copyable: two owners would close it twice. Targets
// share it through a shared_ptr.
struct IccProfile {
    cmsHPROFILE handle = nullptr;
    mutable std::mutex mutex;  // lcms reads tags lazily; serialise those reads

    explicit IccProfile(cmsHPROFILE h) : handle(h) {}
    ~IccProfile() {
        if (handle) cmsCloseProfile(handle);
    }
    IccProfile(const IccProfile&) = delete;
    IccProfile& operator=(const IccProfile&) = delete;
};

namespace {

// Profiles read from photos are refused above this size.
constexpr std::size_t MAX_PROFILE_BYTES = 10'485'760;

std::vector<std::uint8_t> save(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    // The first call, without a buffer, asks for the size; the second fills the buffer. Any
    // failure gives an empty vector.
    if (!cmsSaveProfileToMem(h, nullptr, &size) || size == 0) return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(h, bytes.data(), &size)) return {};
    bytes.resize(size);
    return bytes;
}

void set_description(cmsHPROFILE h, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    // lcms stores its own copy of the text in the profile, so the original is freed right after.
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsMLU* copyright = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely");
    cmsWriteTag(h, cmsSigCopyrightTag, copyright);
    cmsMLUfree(copyright);
}

struct Primaries {
    double rx, ry, gx, gy, bx, by, wx, wy;
};

// A matrix-and-curves RGB profile from primaries, a white point and one
// curve for all three channels; re-parsed from its own bytes so the profile
// and the embedded bytes agree exactly.
TargetProfile built_in(const Primaries& p, cmsToneCurve* curve, const char* description) {
    cmsCIExyY white{p.wx, p.wy, 1.0};
    cmsCIExyYTRIPLE primaries{{p.rx, p.ry, 1.0}, {p.gx, p.gy, 1.0}, {p.bx, p.by, 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    // This function takes over the curve and frees it, so callers must not. The profile holds its
    // own copies of it.
    cmsFreeToneCurve(curve);
    assert(h && "the colour engine must build a built-in profile");
    // Must come before the save, or the embedded bytes would not carry it.
    cmsSetProfileVersion(h, 2.1);
    set_description(h, description);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(save(h));
    cmsCloseProfile(h);
    cmsHPROFILE parsed = cmsOpenProfileFromMem(bytes->data(), static_cast<cmsUInt32Number>(bytes->size()));
    assert(parsed && "a built-in profile must parse");
    return TargetProfile{std::make_shared<const IccProfile>(parsed), std::move(bytes)};
}

// Parametric type 4: from 0.04045 upwards the value is (a·x + b)^2.4, below it x / 12.92. At the
// joint both give about 0.0031. The caller owns the result and hands it to built_in().
cmsToneCurve* srgb_curve() {
    const double params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

const TargetProfile& p3() {
    // A local static is built on first use, once even when several threads ask together, and the
    // reference stays valid to the end of the program.
    static const TargetProfile p = built_in({0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290},
                                            srgb_curve(), "Display P3");
    return p;
}
const TargetProfile& adobe() {
    // The exponent is exactly 2.19921875, not a rounded 2.2.
    static const TargetProfile p = built_in({0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3290},
                                            cmsBuildGamma(nullptr, 563.0 / 256.0), "Adobe RGB (1998)");
    return p;
}
const TargetProfile& prophoto() {
    // The white point here is D50, while the two profiles above use D65.
    static const TargetProfile p = built_in({0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585},
                                            cmsBuildGamma(nullptr, 1.8), "ProPhoto RGB");
    return p;
}

// The engine's built-in sRGB profile, opened once and kept for comparisons.
const IccProfile& srgb_profile() {
    static const IccProfile p(cmsCreate_sRGBProfile());
    return p;
}

// Returns a copy, because the tag's memory belongs to the profile and goes with it.
std::optional<cmsCIEXYZ> colorant(cmsHPROFILE h, cmsTagSignature sig) {
    auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, sig));
    if (!xyz) return std::nullopt;
    return *xyz;
}

constexpr cmsTagSignature COLORANTS[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
constexpr cmsTagSignature CURVES[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

bool looks_like_srgb(cmsHPROFILE h) {
    // With a lookup table present, the colorants and curves no longer tell the whole conversion,
    // so the profile is not taken for sRGB.
    if (cmsIsTag(h, cmsSigAToB0Tag) || cmsIsTag(h, cmsSigAToB1Tag)) return false;
    cmsHPROFILE s = srgb_profile().handle;
    // Covers the shared sRGB profile only. The profile under test needs no lock, as wide_profile()
    // has just opened it and nobody else holds it.
    std::lock_guard lock(srgb_profile().mutex);
    for (int c = 0; c < 3; ++c) {
        auto mine = colorant(h, COLORANTS[c]);
        auto theirs = colorant(s, COLORANTS[c]);
        if (!mine || !theirs) return false;
        double diff = std::abs(mine->X - theirs->X) + std::abs(mine->Y - theirs->Y) + std::abs(mine->Z - theirs->Z);
        // Written as a negation so that a NaN from a damaged profile counts as different. The
        // limit applies to the sum of the three differences of one colorant.
        if (!(diff < 0.002)) return false;
    }
    for (int c = 0; c < 3; ++c) {
        auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(h, CURVES[c]));
        if (!curve) return false;
        if (!is_srgb([curve](float x) { return cmsEvalToneCurveFloat(curve, x); })) return false;
    }
    return true;
}

std::string from_wide(const wchar_t* text) {
    std::string out;
    // Stops at the first zero, so the text must end with one; name() allocates a spare element for
    // that.
    for (; *text; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        // A lone surrogate, or a value beyond Unicode, is no character.
        if ((c >= 0xD800 && c < 0xE000) || c >= 0x110000) continue;
        util::text::append_utf8(out, c);
    }
    return out;
}

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string_view to_text(ColorSpace space) {
    switch (space) {
        case ColorSpace::Srgb: return "Srgb";
        case ColorSpace::DisplayP3: return "DisplayP3";
        case ColorSpace::AdobeRgb: return "AdobeRgb";
        case ColorSpace::ProPhoto: return "ProPhoto";
        case ColorSpace::Original: return "Original";
    }
    // Reached only by a value outside the enumeration; it falls back to sRGB.
    return "Srgb";
}

std::optional<ColorSpace> from_text(std::string_view text) {
    // Searches with to_text(), so the spellings live in one place. Matching is exact, including
    // case, and a new colour space must be added to this list too.
    for (auto s : {ColorSpace::Srgb, ColorSpace::DisplayP3, ColorSpace::AdobeRgb, ColorSpace::ProPhoto,
                   ColorSpace::Original}) {
        if (to_text(s) == text) return s;
    }
    return std::nullopt;
}

const std::vector<std::uint8_t>& srgb_icc() {
    static const std::vector<std::uint8_t> bytes = [] {
        cmsHPROFILE h = cmsCreate_sRGBProfile();
        auto b = save(h);
        cmsCloseProfile(h);
        assert(!b.empty() && "the built-in sRGB profile must encode");
        return b;
    }();
    return bytes;
}

// None means that the photo is to be treated as sRGB: no profile, an unusable one, one that is not
// RGB, or one that matches sRGB anyway.
std::optional<TargetProfile> wide_profile(const std::optional<std::vector<std::uint8_t>>& icc) {
    // The cheap checks come first, so lcms never parses an empty or oversized block.
    if (!icc || icc->empty() || icc->size() > MAX_PROFILE_BYTES) return std::nullopt;
    if (!decode::within_parse_limits(*icc) || decode::is_broken_profile(*icc)) return std::nullopt;
    cmsHPROFILE h = cmsOpenProfileFromMem(icc->data(), static_cast<cmsUInt32Number>(icc->size()));
    if (!h) return std::nullopt;
    // Wrapped before the remaining checks, so their early returns close the handle as well.
    auto profile = std::make_shared<const IccProfile>(h);
    if (cmsGetColorSpace(h) != cmsSigRgbData) return std::nullopt;
    if (looks_like_srgb(h)) return std::nullopt;
    // Keeps the photo's own bytes rather than saving the profile again, so the exported file
    // embeds exactly what the source had.
    return TargetProfile{std::move(profile), std::make_shared<const std::vector<std::uint8_t>>(*icc)};
}

std::optional<TargetProfile> profile(ColorSpace space, const std::optional<std::filesystem::path>& source) {
    switch (space) {
        // sRGB needs no target. Callers cannot tell this from an Original without a usable
        // profile, which gives none as well.
        case ColorSpace::Srgb: return std::nullopt;
        case ColorSpace::DisplayP3: return p3();
        case ColorSpace::AdobeRgb: return adobe();
        case ColorSpace::ProPhoto: return prophoto();
        case ColorSpace::Original:
            if (!source) return std::nullopt;
            return wide_profile(decode::icc_profile(*source));
    }
    return std::nullopt;
}

bool is_srgb_samples(const float (&samples)[17]) {
    const auto& table = color_math::DECODE();
    // Sample k is held against table entry k * 256, so sample 8 meets entry 2048 and the table
    // must reach at least index 4096.
    for (int k = 0; k <= 16; ++k) {
        // The negated test also rejects NaN samples.
        if (!(std::abs(samples[k] - table[static_cast<std::size_t>(k) * 256]) < 0.002f)) return false;
    }
    return true;
}

std::optional<std::string> name(const TargetProfile& target) {
    if (!target.profile) return std::nullopt;
    // Reading a tag may load it into the profile, which other threads can share.
    std::lock_guard lock(target.profile->mutex);
    auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(target.profile->handle, cmsSigProfileDescriptionTag));
    if (!mlu) return std::nullopt;
    // The size is in bytes and includes the ending zero.
    cmsUInt32Number size = cmsMLUgetWide(mlu, cmsNoLanguage, cmsNoCountry, nullptr, 0);
    if (size == 0) return std::nullopt;
    // One element more than needed, so the text ends with a zero in any case. With a 4-byte
    // wchar_t, "sRGB" reports 20 bytes and gets 6 elements.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    cmsMLUgetWide(mlu, cmsNoLanguage, cmsNoCountry, buffer.data(), size);
    std::string text = from_wide(buffer.data());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    std::size_t b = 0, e = text.size();
    while (b < e && is_space(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && is_space(static_cast<unsigned char>(text[e - 1]))) --e;
    text = text.substr(b, e - b);
    // A description of nothing but blanks counts as no name.
    if (text.empty()) return std::nullopt;
    return text;
}

std::string original_name(const std::filesystem::path& source) {
    auto wide = wide_profile(decode::icc_profile(source));
    // No wide profile covers a missing or refused one too, matching how profile() treats Original.
    if (!wide) return "sRGB";
    if (auto n = name(*wide)) return *n;
    // A wide profile without a description must not pass for sRGB.
    return std::string(i18n::text("export.original_profile"));
}

}  // namespace export_::color_space

// ---------------------------------------------------------------------------
// The converter.

namespace export_ {

using color_space::IccProfile;
using color_space::TargetProfile;

// What a Converter runs. The kind decides which fields count: Fast uses matrix and curves, Engine
// uses transform and context. It owns its lcms objects, so it is shared by pointer; a copy would
// free them twice.
struct Converter::Plan {
    enum class Kind : std::uint8_t {
        Fast,    // matrix and curves of our own
        Engine,  // the colour engine's transform
    };
    struct Curve {
        bool power = false;       // a pure power: v^exponent
        float exponent = 1.0f;
        // Owned by the plan and released in its destructor; null for a pure power.
        cmsToneCurve* reversed = nullptr;  // otherwise the engine's inverse curve
    };
    Kind kind = Kind::Fast;
    std::array<float, 9> matrix{};  // linear sRGB -> target linear RGB, row-major
    std::array<Curve, 3> curves{};
    cmsHTRANSFORM transform = nullptr;
    cmsContext context = nullptr;  // the transform's; outlives it

    ~Plan() {
        for (auto& c : curves)
            if (c.reversed) cmsFreeToneCurve(c.reversed);
        // The transform was made in the context, so it must go first.
        if (transform) cmsDeleteTransform(transform);
        if (context) cmsDeleteContext(context);
    }
};

namespace {

using Plan = Converter::Plan;

// Columns are the colorants' XYZ (D50-adapted, as the profile stores them).
bool colorant_matrix(cmsHPROFILE h, double (&m)[3][3]) {
    // Rows are X, Y and Z, so multiplying by a linear RGB column gives XYZ. The caller must hold
    // the profile's mutex.
    for (int c = 0; c < 3; ++c) {
        auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, color_space::COLORANTS[c]));
        if (!xyz) return false;
        m[0][c] = xyz->X;
        m[1][c] = xyz->Y;
        m[2][c] = xyz->Z;
    }
    return true;
}

// Cofactors divided by the determinant. On failure the output is left untouched.
bool invert(const double (&m)[3][3], double (&out)[3][3]) {
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                 m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A determinant near zero means the three colorants do not span a colour space, and dividing
    // by it would blow up the matrix; NaN is caught here as well.
    if (!std::isfinite(det) || std::abs(det) < 1e-12) return false;
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return true;
}

// The fast plan when the profile is a plain matrix-and-curves RGB one.
std::shared_ptr<Plan> fast_plan(cmsHPROFILE h) {
    // Each null return sends to_profile() on to the engine, so a refusal here is no error.
    if (cmsGetColorSpace(h) != cmsSigRgbData) return nullptr;
    if (cmsIsTag(h, cmsSigAToB0Tag) || cmsIsTag(h, cmsSigAToB1Tag) || cmsIsTag(h, cmsSigAToB2Tag)) return nullptr;
    double target[3][3];
    if (!colorant_matrix(h, target)) return nullptr;
    for (int c = 0; c < 3; ++c) {
        // A colorant of practically zero would add nothing to any colour, so such a matrix is not
        // used.
        if (std::abs(target[0][c]) < 1e-4 && std::abs(target[1][c]) < 1e-4 && std::abs(target[2][c]) < 1e-4)
            return nullptr;
    }
    auto plan = std::make_shared<Plan>();
    for (int c = 0; c < 3; ++c) {
        auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(h, color_space::CURVES[c]));
        if (!curve) return nullptr;
        // A one-entry curv table is read by the engine as a type-1 (gamma) curve.
        if (cmsGetToneCurveParametricType(curve) == 1) {
            const double* p = cmsGetToneCurveParams(curve);
            if (!p || !(p[0] > 0)) return nullptr;
            plan->curves[c].power = true;
            // The tag's curve decodes, but export needs to encode, hence the inverse exponent:
            // gamma 2 gives 0.5, and linear 0.25 becomes 0.5.
            plan->curves[c].exponent = static_cast<float>(1.0 / p[0]);
        } else {
            // Stored in the plan at once, so that a later null return frees it.
            plan->curves[c].reversed = cmsReverseToneCurve(curve);
            if (!plan->curves[c].reversed) return nullptr;
        }
    }
    double srgb[3][3];
    {
        const auto& s = color_space::srgb_profile();
        // The target's mutex is already held by to_profile(). Any new code that takes both must
        // keep this order, target first and sRGB second, to avoid a deadlock.
        std::lock_guard lock(s.mutex);
        if (!colorant_matrix(s.handle, srgb)) return nullptr;
    }
    double inverse[3][3];
    if (!invert(target, inverse)) return nullptr;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            // Goes from linear sRGB to XYZ and on to linear target RGB in one matrix. Were the
            // target's colorants those of sRGB, the result would be the identity.
            for (int k = 0; k < 3; ++k) v += inverse[r][k] * srgb[k][c];
            plan->matrix[static_cast<std::size_t>(r * 3 + c)] = static_cast<float>(v);
        }
    }
    return plan;
}

// Values outside 0 to 1 are colours beyond sRGB that a wider target may still hold, so they are
// decoded and not cut here.
float decode_srgb(float v) {
    if (v >= 0.0f && v <= 1.0f) return color_math::srgb_to_linear(v);
    if (std::isnan(v)) return v;
    // Negative values mirror the positive curve: 0.5 decodes to about 0.214 and -0.5 to about
    // -0.214.
    float a = std::abs(v);
    float lin = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return v < 0 ? -lin : lin;
}

void run_fast(const Plan& plan, std::span<float> values) {
    const auto& m = plan.matrix;
    // Works in place on whole pixels; one or two floats left over at the end stay as they are.
    const std::size_t n = values.size() / 3;
    float* p = values.data();
    for (std::size_t i = 0; i < n; ++i, p += 3) {
        // All three channels are read before any is overwritten, since each output depends on all
        // of them.
        float r = decode_srgb(p[0]), g = decode_srgb(p[1]), b = decode_srgb(p[2]);
        float out[3] = {m[0] * r + m[1] * g + m[2] * b, m[3] * r + m[4] * g + m[5] * b,
                        m[6] * r + m[7] * g + m[8] * b};
        for (int c = 0; c < 3; ++c) {
            float v = out[c];
            // Clipping comes after the matrix, in the target's own range, so colours that only the
            // target can hold survive.
            if (v < 0.0f) v = 0.0f;
            if (v > 1.0f) v = 1.0f;  // NaN passes both and is handled below
            const auto& curve = plan.curves[static_cast<std::size_t>(c)];
            if (curve.power) {
                p[c] = (std::isnan(v) || v <= 0.0f) ? 0.0f : std::pow(v, curve.exponent);
            } else {
                p[c] = cmsEvalToneCurveFloat(curve.reversed, std::isnan(v) ? 0.0f : v);
            }
        }
    }
}

// The engine's text of its last complaint on this thread.
thread_local std::string t_engine_error;
// Called by lcms during a failing call; the text is kept per thread, so exports running side by
// side do not mix up their reasons.
void remember_error(cmsContext, cmsUInt32Number, const char* text) { t_engine_error = text ? text : ""; }

std::string profile_failed(std::string_view error) {
    return i18n::fill(i18n::text("export.profile_failed"), {{"error", error}});
}

}  // namespace

util::Result<void, std::string> Converter::convert(std::span<float> values) const {
    if (m_plan->kind == Plan::Kind::Fast) {
        run_fast(*m_plan, values);
        return {};
    }
    // Copies the whole pixels only, so 8 floats give 6 and the last two values stay untouched.
    std::vector<float> clamped(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 3 * 3));
    // Unlike the fast path, this clips before converting, so colours outside sRGB are lost here.
    for (float& v : clamped) v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    cmsDoTransform(m_plan->transform, clamped.data(), values.data(),
                   static_cast<cmsUInt32Number>(clamped.size() / 3));
    return {};
}

util::Result<Converter, std::string> to_profile(const TargetProfile& target) {
    assert(target.profile && "a target profile has a parsed profile");
    // Held to the end, as both paths below read tags from the target's profile.
    std::lock_guard lock(target.profile->mutex);
    cmsHPROFILE h = target.profile->handle;
    if (auto plan = fast_plan(h)) return Converter(std::move(plan));

    // A context of its own ties the error handler to this transform and leaves lcms's global
    // settings alone.
    cmsContext ctx = cmsCreateContext(nullptr, nullptr);
    cmsSetLogErrorHandlerTHR(ctx, remember_error);
    // Without this, a text left from an earlier failure on this thread could be reported as the
    // reason for this one.
    t_engine_error.clear();
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(ctx);
    // By default a transform remembers the last pixel inside itself. Without that cache, threads
    // sharing one plan do not disturb each other.
    cmsHTRANSFORM transform = cmsCreateTransformTHR(ctx, srgb, TYPE_RGB_FLT, h, TYPE_RGB_FLT, INTENT_PERCEPTUAL,
                                                    cmsFLAGS_NOCACHE);
    // A finished transform no longer needs its profiles, so this one is closed whether or not it
    // worked.
    cmsCloseProfile(srgb);
    if (!transform) {
        // Some failures come without a text from lcms, hence the fixed wording.
        std::string why = t_engine_error.empty() ? "no transform into this profile" : t_engine_error;
        cmsDeleteContext(ctx);
        return util::fail(profile_failed(why));
    }
    auto plan = std::make_shared<Plan>();
    plan->kind = Plan::Kind::Engine;
    plan->transform = transform;
    // From here the plan owns both the transform and its context, and the Converter works without
    // the target profile.
    plan->context = ctx;
    return Converter(std::move(plan));
}

}  // namespace export_
