// What an export carries over from its source and the EXIF it writes.
#include "metadata/metadata.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "export/writer.hpp"
#include "metadata/exif_io.hpp"
#include "metadata/xmp.hpp"
#include "style/text.hpp"

namespace metadata {

namespace {

constexpr std::uint16_t TAG_DESCRIPTION = 270;
constexpr std::uint16_t TAG_ORIENTATION = 274;
constexpr std::uint16_t TAG_XRES = 282;
constexpr std::uint16_t TAG_YRES = 283;
constexpr std::uint16_t TAG_RES_UNIT = 296;
constexpr std::uint16_t TAG_SOFTWARE = 305;
constexpr std::uint16_t TAG_XMP = 700;
constexpr std::uint16_t TAG_IPTC = 33723;
constexpr std::uint16_t TAG_PHOTOSHOP = 34377;
constexpr std::uint16_t TAG_EXIF_VERSION = 36864;
constexpr std::uint16_t TAG_COLOR_SPACE = 40961;
constexpr std::uint16_t TAG_PIXEL_X = 40962;
constexpr std::uint16_t TAG_PIXEL_Y = 40963;

// Image directory tags pass only if listed, while EXIF tags pass unless excluded. Orientation,
// software, colour space and pixel size must stay out, because fields() appends its own values
// without removing old ones and would otherwise write duplicates.
bool kept(const ExifField& f) {
    switch (f.context) {
        case Context::Tiff: {
            static constexpr std::uint16_t tags[] = {270, 271, 272, 282, 283, 296, 306, 315, 18246, 18249, 33432};
            return std::find(std::begin(tags), std::end(tags), f.tag) != std::end(tags);
        }
        case Context::Exif:
            return f.tag != 37500 && f.tag != TAG_COLOR_SPACE && f.tag != TAG_PIXEL_X && f.tag != TAG_PIXEL_Y &&
                   f.tag != 59932;
        case Context::Gps: return true;
        case Context::Interop: return false;
    }
    return false;
}

// Vertical tab is not included; blank() adds it for its own test.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Each string cut at its first NUL, trailing white space removed, empties dropped.
std::vector<std::string> cleaned(const std::vector<std::string>& strings) {
    std::vector<std::string> out;
    for (std::string s : strings) {
        // Cutting first lets the trim reach spaces that stood before the NUL, as in a padded
        // camera name.
        if (auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
        while (!s.empty() && is_ascii_space(s.back())) s.pop_back();
        if (!s.empty()) out.push_back(std::move(s));
    }
    return out;
}

// LONG numbers back to the bytes they were, in the file's byte order.
std::vector<std::uint8_t> bytes_of_longs(const std::vector<std::int64_t>& longs, bool big_endian) {
    std::vector<std::uint8_t> out;
    for (auto v : longs) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int k = 0; k < 4; ++k) {
            // For 0x01020304 the big-endian shifts 24, 16, 8, 0 give 01 02 03 04, and the
            // little-endian ones give 04 03 02 01.
            const int shift = big_endian ? 24 - 8 * k : 8 * k;
            out.push_back(static_cast<std::uint8_t>(u >> shift));
        }
    }
    return out;
}

bool is_bytes(const ExifValue& v) { return v.type == ExifType::Byte || v.type == ExifType::Undefined; }

// Valid text is returned unchanged; otherwise ICU puts replacement characters in place of the
// malformed sequences.
std::string lossy_utf8(std::string_view s) {
    if (xmp::is_utf8(s)) return std::string(s);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    return style::text::utf8_of(std::u16string_view(u.getBuffer(), std::size_t(u.length())));
}

// An empty string counts as blank.
bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_space(c) || c == '\v'; });
}

// Matches on context and primary directory as well as the tag, so a field with the same number
// elsewhere survives. The order of the rest is kept.
void remove_tags(std::vector<ExifField>& list, Context context, std::initializer_list<std::uint16_t> tags) {
    std::erase_if(list, [&](const ExifField& f) {
        return f.context == context && f.directory == Directory::Primary &&
               std::find(tags.begin(), tags.end(), f.tag) != tags.end();
    });
}

ExifField field(std::uint16_t tag, Context context, ExifValue value) {
    return ExifField{tag, context, Directory::Primary, std::move(value)};
}

long long round_half_away(double v) { return static_cast<long long>(std::round(v)); }

}  // namespace

// Like the other factories below, this sets the type together with the one member that belongs to
// it and leaves the other members empty.
ExifValue ExifValue::ascii(std::string text) {
    ExifValue v;
    v.type = ExifType::Ascii;
    v.strings.push_back(std::move(text));
    return v;
}
ExifValue ExifValue::shorts(std::vector<std::int64_t> values) {
    ExifValue v;
    v.type = ExifType::Short;
    v.integers = std::move(values);
    return v;
}
ExifValue ExifValue::longs(std::vector<std::int64_t> values) {
    ExifValue v;
    v.type = ExifType::Long;
    v.integers = std::move(values);
    return v;
}
ExifValue ExifValue::rational(std::int64_t num, std::int64_t den) {
    ExifValue v;
    v.type = ExifType::Rational;
    v.rationals.push_back({num, den});
    return v;
}
ExifValue ExifValue::undefined(std::vector<std::uint8_t> bytes) {
    ExifValue v;
    v.type = ExifType::Undefined;
    v.bytes = std::move(bytes);
    return v;
}
ExifValue ExifValue::byte_array(std::vector<std::uint8_t> bytes) {
    ExifValue v;
    v.type = ExifType::Byte;
    v.bytes = std::move(bytes);
    return v;
}

// Sorts the source's fields into blocks, the XMP packet and the kept list. The special tags are
// taken out before kept() is asked, since it would reject them.
Metadata Metadata::read(const std::filesystem::path& path) {
    Metadata meta;
    auto file = exif_io::read_file(path);
    if (file.exif) {
        const bool big = file.exif->big_endian;
        for (auto& f : file.exif->fields) {
            // Must come first: duplicates are resolved by tag and context alone, so a thumbnail's
            // resolution could otherwise stand in for the main image's.
            if (f.directory == Directory::Thumbnail) continue;
            if (f.context == Context::Tiff && (f.tag == TAG_IPTC || f.tag == TAG_PHOTOSHOP) &&
                (is_bytes(f.value) || f.value.type == ExifType::Long)) {
                // A block stored as LONG was split into numbers in the file's byte order, so that
                // same order is needed to restore the original bytes.
                auto bytes = is_bytes(f.value) ? f.value.bytes : bytes_of_longs(f.value.integers, big);
                if (!bytes.empty()) meta.blocks.push_back(field(f.tag, Context::Tiff, ExifValue::undefined(std::move(bytes))));
                continue;
            }
            if (f.context == Context::Tiff && f.tag == TAG_XMP) {
                if (is_bytes(f.value)) meta.xmp_packet = f.value.bytes;
                continue;
            }
            if (f.value.type == ExifType::Unknown || !kept(f)) continue;
            // The first field with a given tag and context wins. A text field that turns out empty
            // after cleaning is not recorded, so a later duplicate can still take its place.
            const bool seen = std::any_of(meta.exif_fields.begin(), meta.exif_fields.end(), [&](const ExifField& k) {
                return k.tag == f.tag && k.context == f.context;
            });
            if (seen) continue;
            if (f.value.type == ExifType::Ascii) {
                f.value.strings = cleaned(f.value.strings);
                if (f.value.strings.empty()) continue;
            }
            meta.exif_fields.push_back(std::move(f));
        }
    }
    // A packet found in the EXIF tag takes precedence over the one the container reader returned.
    if (!meta.xmp_packet && file.xmp && !file.xmp->empty()) meta.xmp_packet = std::move(file.xmp);
    if (meta.xmp_packet) meta.xmp_packet = xmp::without_development(*meta.xmp_packet);
    if (meta.xmp_packet) {
        std::string_view text(reinterpret_cast<const char*>(meta.xmp_packet->data()), meta.xmp_packet->size());
        // The text lookup is made only on valid UTF-8; for other packets the description stays
        // empty, though the packet itself is kept.
        if (xmp::is_utf8(text)) meta.description = xmp::xmp_value(text, "kavrik:Description");
    }
    return meta;
}

// Callable only on an rvalue, as the object is emptied into the result. Blocks, description and
// params are carried along unchanged. The clean flag is needed besides the empty list, because
// fields() would otherwise still write software and orientation.
Metadata Metadata::without_exif() && {
    exif_fields.clear();
    xmp_packet = xmp::without_exif(xmp_packet);
    clean = true;
    return std::move(*this);
}

std::vector<ExifField> resolution(std::uint32_t dpi) {
    return {field(TAG_XRES, Context::Tiff, ExifValue::rational(dpi, 1)),
            field(TAG_YRES, Context::Tiff, ExifValue::rational(dpi, 1)),
            field(TAG_RES_UNIT, Context::Tiff, ExifValue::shorts({2}))};
}

// Works on a copy of the kept fields, so it can be called repeatedly for different outputs. Order
// matters in two places: old resolution and description entries are removed before their
// replacements are appended.
std::vector<ExifField> Metadata::fields(const export_::SampleInfo& info) const {
    if (clean) return {};
    std::vector<ExifField> list = exif_fields;
    list.push_back(field(TAG_SOFTWARE, Context::Tiff, ExifValue::ascii(std::string(SOFTWARE))));
    list.push_back(field(TAG_ORIENTATION, Context::Tiff, ExifValue::shorts({1})));
    // Without a dpi in info, the source's resolution fields stay as they were.
    if (info.dpi) {
        remove_tags(list, Context::Tiff, {TAG_XRES, TAG_YRES, TAG_RES_UNIT});
        for (auto& f : resolution(*info.dpi)) list.push_back(std::move(f));
    }
    // With no settings to describe, a description from the source passes through untouched.
    if (params) {
        std::optional<std::string> source_description;
        for (const auto& f : list) {
            if (f.tag == TAG_DESCRIPTION && f.context == Context::Tiff) {
                // Made valid UTF-8 so that it can be compared with the description read from the
                // XMP packet.
                if (f.value.type == ExifType::Ascii && !f.value.strings.empty())
                    source_description = lossy_utf8(f.value.strings.front());
                break;
            }
        }
        // A source description is the user's own when it has visible text and differs from the one
        // an earlier export stored. If both read "Kodak Portra 400, grain 50", it was generated
        // and is replaced; if the user changed it to "Harbour at dawn", it stays.
        const bool users_own = source_description && !blank(*source_description) &&
                               (!description || *source_description != *description);
        if (!users_own) {
            remove_tags(list, Context::Tiff, {TAG_DESCRIPTION});
            list.push_back(field(TAG_DESCRIPTION, Context::Tiff, ExifValue::ascii(describe(*params))));
        }
    }
    // Nothing appended so far has the Exif context, so this is true only if the source contributed
    // such a field. GPS fields alone do not bring in the version, colour space and pixel size.
    const bool any_exif =
        std::any_of(list.begin(), list.end(), [](const ExifField& f) { return f.context == Context::Exif; });
    if (any_exif) {
        const bool has_version = std::any_of(exif_fields.begin(), exif_fields.end(), [](const ExifField& f) {
            return f.context == Context::Exif && f.tag == TAG_EXIF_VERSION;
        });
        // The source's version is preserved if it had one; otherwise the four characters 0232 are
        // written.
        if (!has_version)
            list.push_back(field(TAG_EXIF_VERSION, Context::Exif, ExifValue::undefined({'0', '2', '3', '2'})));
        // EXIF uses 1 for sRGB and 65535 for uncalibrated, which here covers every output that is
        // not sRGB.
        list.push_back(field(TAG_COLOR_SPACE, Context::Exif, ExifValue::shorts({info.srgb ? 1 : 65535})));
        list.push_back(field(TAG_PIXEL_X, Context::Exif, ExifValue::longs({info.width})));
        list.push_back(field(TAG_PIXEL_Y, Context::Exif, ExifValue::longs({info.height})));
    }
    return list;
}

// Joins the parts in a fixed order, naming mostly those that differ from the default. The stock
// and the grain are always mentioned, so the result is never empty.
std::string describe(const film::params::FilmParams& p) {
    using namespace film::params;
    std::vector<std::string> parts;
    parts.push_back(p.stock == Stock::None ? std::string("No film") : film::stock::name(p.stock));
    if (p.format != FilmFormat::Mm35) parts.push_back(fmt::format("{} format", key(p.format)));
    const bool bw = film::stock::is_monochrome(p.stock);
    // Filter and toning are named only for monochrome stocks, even if the settings hold values for
    // them.
    if (p.filter != BwFilter::None && bw) parts.push_back(fmt::format("{} filter", key(p.filter)));
    // The plus flag prints the sign in both directions, as in "push +1" and "push -1".
    if (p.push != 0) parts.push_back(fmt::format("push {:+d}", static_cast<int>(p.push)));
    if (p.expired_years > 0) parts.push_back(fmt::format("expired {} years", round_half_away(p.expired_years)));
    if (p.toning != Toning::None && bw) {
        std::string t(key(p.toning));
        // A second toning counts only when the first is set, since this sits inside the test for
        // the first.
        if (p.toning2 != Toning::None) t = fmt::format("{} then {}", t, key(p.toning2));
        std::replace(t.begin(), t.end(), '_', ' ');
        parts.push_back(fmt::format("{} toning", t));
    }
    // The number is rounded for display: 49.6 reads "grain 50", while exactly 0 reads "no grain".
    if (p.amount / 100.0f != 0.0f) {
        parts.push_back(fmt::format("grain {}", round_half_away(p.amount)));
    } else {
        parts.push_back("no grain");
    }
    return fmt::format("{}", fmt::join(parts, ", "));
}

namespace {

// Serves only the comparison of make and model in shot_of; the text shown keeps its original case.
std::string unicode_lower(const std::string& s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    u.toLower();
    return style::text::utf8_of(std::u16string_view(u.getBuffer(), std::size_t(u.length())));
}

// The first ASCII string as lossy UTF-8, NULs and white space trimmed.
std::optional<std::string> text_field(const Exif& exif, std::uint16_t tag, Context context) {
    // The first primary field with this tag decides. If it is not text or is empty, the result is
    // none and later duplicates are not tried.
    for (const auto& f : exif.fields) {
        if (f.tag != tag || f.context != context || f.directory != Directory::Primary) continue;
        if (f.value.type != ExifType::Ascii || f.value.strings.empty()) return std::nullopt;
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(lossy_utf8(f.value.strings.front()));
        int32_t b = 0, e = u.length();
        // Tests whole code points, and moveIndex32 steps over surrogate pairs, so a character
        // outside the basic plane is not split. NULs inside the text are left in place.
        auto trim = [&](UChar32 c) { return c == 0 || u_isUWhiteSpace(c); };
        while (b < e && trim(u.char32At(b))) b = u.moveIndex32(b, 1);
        while (e > b && trim(u.char32At(u.moveIndex32(e, -1)))) e = u.moveIndex32(e, -1);
        std::string out = style::text::utf8_of(std::u16string_view(u.getBuffer() + b, std::size_t(e - b)));
        if (out.empty()) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

// The pointer refers into exif.fields and is valid only while that vector is left unchanged.
const ExifField* find(const Exif& exif, std::uint16_t tag, Context context) {
    for (const auto& f : exif.fields)
        if (f.tag == tag && f.context == context && f.directory == Directory::Primary) return &f;
    return nullptr;
}

// Accepts only the unsigned rational type, with a nonzero denominator and a value above zero.
// shot_of relies on this when it divides by the exposure time.
std::optional<double> positive_rational(const Exif& exif, std::uint16_t tag) {
    const ExifField* f = find(exif, tag, Context::Exif);
    if (!f || f->value.type != ExifType::Rational || f->value.rationals.empty()) return std::nullopt;
    const auto r = f->value.rationals.front();
    if (r.den == 0) return std::nullopt;
    const double v = static_cast<double>(r.num) / static_cast<double>(r.den);
    if (!(v > 0)) return std::nullopt;
    return v;
}

std::string one_decimal(double v, std::string_view unit_format_whole, std::string_view unit_format_tenth) {
    // Rounding comes before the choice of format, so 7.96 becomes 8 and is shown whole, while 2.83
    // becomes 2.8 and keeps its tenth. Testing the unrounded value would print 8.0.
    const double r = std::round(v * 10.0) / 10.0;
    if (r != std::trunc(r)) return fmt::format(fmt::runtime(unit_format_tenth), r);
    return fmt::format(fmt::runtime(unit_format_whole), r);
}

}  // namespace

std::optional<Shot> shot_of(const Exif& exif) {
    Shot shot;
    auto make = text_field(exif, 271, Context::Tiff);
    auto model = text_field(exif, 272, Context::Tiff);
    if (make && model) {
        // The make is left out when the model already begins with it, ignoring case: "ACME" and
        // "Acme X1" give "Acme X1", but "ACME" and "X1" give "ACME X1".
        shot.camera = unicode_lower(*model).starts_with(unicode_lower(*make)) ? *model : *make + " " + *model;
    } else if (make || model) {
        shot.camera = make ? make : model;
    }
    shot.lens = text_field(exif, 42036, Context::Exif);
    if (auto f = positive_rational(exif, 33437)) shot.aperture = one_decimal(*f, "ƒ/{:.0f}", "ƒ/{:.1f}");
    if (const ExifField* iso = find(exif, 34855, Context::Exif)) {
        const auto& v = iso->value;
        // Zero stands for no usable value, whether the field has another type, is empty or really
        // holds 0, and leaves the ISO unset.
        std::int64_t n = 0;
        if ((v.type == ExifType::Long || v.type == ExifType::Short) && !v.integers.empty()) n = v.integers.front();
        if (v.type == ExifType::Byte && !v.bytes.empty()) n = v.bytes.front();
        if (n != 0) shot.iso = fmt::format("ISO {}", n);
    }
    if (auto t = positive_rational(exif, 33434)) {
        // From half a second up the time is shown in seconds, such as "0.5 s" or "2 s". Shorter
        // times become a rounded reciprocal: 0.008 gives "1/125 s".
        if (*t >= 0.5) {
            shot.exposure = one_decimal(*t, "{:.0f} s", "{:.1f} s");
        } else {
            shot.exposure = fmt::format("1/{} s", round_half_away(1.0 / *t));
        }
    }
    // Keeps the promise that a returned Shot has at least one field set.
    if (!shot.camera && !shot.lens && !shot.aperture && !shot.iso && !shot.exposure) return std::nullopt;
    return shot;
}

// Goes to the parsed EXIF directly instead of through Metadata::read, so the keep rules for
// exports do not affect what the viewer shows.
std::optional<Shot> shot_info(const std::filesystem::path& path) {
    auto exif = read_exif(path);
    if (!exif) return std::nullopt;
    return shot_of(*exif);
}

}  // namespace metadata
