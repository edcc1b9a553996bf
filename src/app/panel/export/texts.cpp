/*
 * Works out the panel's labels, sizes and template edits from options, counts and names, keeping
 * nothing between calls. shown_space settles which colour space applies, and both short_summary
 * and size_line build on it. size_line also takes its pixel numbers from output_size, so text and
 * computed size agree. The template edits, strip_controls and insert_at, count cursors in
 * characters while strings are indexed in bytes; the small UTF-8 helpers bridge the two.
 */
#include "app/panel/export/texts.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "export/instagram.hpp"
#include "i18n/i18n.hpp"
#include "util/text.hpp"

namespace app::export_tab {

namespace {

using export_::ExportFormat;

// Negative values are clamped first, since converting a negative float to unsigned is undefined.
// 1365.33 gives 1365 and 0.5 gives 1.
std::uint32_t round_half_away(float v) { return std::uint32_t(std::max(0.0f, std::round(v))); }

// UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9), A9 masked with C0 is 80, so it
// continues the character that C3 began.
bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset of character `n` (the end when there are fewer).
std::size_t byte_at(std::string_view s, std::size_t n) {
    // Counts lead bytes only. In "aéb", character 2 is at byte 3: "a" and C3 are counted, A9 is
    // skipped, and "b" is reached with seen at 2.
    std::size_t at = 0;
    for (std::size_t seen = 0; at < s.size(); ++at) {
        if (continues(s[at])) continue;
        if (seen == n) return at;
        ++seen;
    }
    return s.size();
}

// A control character starting at `at`: its length in bytes, else 0.
std::size_t control_at(std::string_view s, std::size_t at) {
    // Needs `at` inside the text. The controls U+0080 to U+009F take two bytes in UTF-8, C2 80 to
    // C2 9F; C2 A0, the no-break space, is outside that range and is kept.
    const auto b = static_cast<unsigned char>(s[at]);
    if (b <= 0x1F || b == 0x7F) return 1;
    if (b == 0xC2 && at + 1 < s.size()) {
        const auto c = static_cast<unsigned char>(s[at + 1]);
        if (c >= 0x80 && c <= 0x9F) return 2;
    }
    return 0;
}

std::string canvas_text(export_::instagram::Canvas canvas) {
    return canvas == export_::instagram::Canvas::Portrait4x5 ? "4:5" : "3:4";
}

}  // namespace

ColorSpace shown_space(const ExportOptions& options) {
    const bool jpeg = options.format == ExportFormat::Jpeg;
    // This only reads the options. A stored ProPhoto with JPEG shows as sRGB here, whereas
    // settle_format rewrites that pair to Adobe RGB, so the answer depends on whether it has run.
    if (!options.color_space || (jpeg && *options.color_space == ColorSpace::ProPhoto))
        return jpeg ? ColorSpace::Srgb : ColorSpace::Original;
    return *options.color_space;
}

std::string space_text(ColorSpace space) {
    switch (space) {
        case ColorSpace::Srgb: return "sRGB";
        case ColorSpace::DisplayP3: return "Display P3";
        case ColorSpace::AdobeRgb: return "Adobe RGB";
        case ColorSpace::ProPhoto: return "ProPhoto RGB";
        case ColorSpace::Original: return std::string(i18n::text("export.space_original"));
    }
    // Reached only by a value outside the listed ones.
    return "sRGB";
}

std::vector<ColorSpace> offered_spaces(ExportFormat format) {
    if (format == ExportFormat::Jpeg) return {ColorSpace::Srgb, ColorSpace::DisplayP3, ColorSpace::AdobeRgb, ColorSpace::Original};
    return {ColorSpace::Srgb, ColorSpace::DisplayP3, ColorSpace::AdobeRgb, ColorSpace::ProPhoto, ColorSpace::Original};
}

void settle_format(ExportOptions& options) {
    // An unset colour space compares unequal to ProPhoto, so it stays unset and keeps following
    // the format's default.
    if (options.format == ExportFormat::Jpeg && options.color_space == ColorSpace::ProPhoto)
        options.color_space = ColorSpace::AdobeRgb;
}

std::string short_summary(const ExportOptions& options) {
    // Instagram comes first and leaves out format, quality, long side and colour space.
    if (options.instagram) return fmt::format("Instagram · {}", canvas_text(options.canvas));
    std::string out = options.format == ExportFormat::Tiff16 ? std::string("TIFF") : fmt::format("JPEG {}", options.quality);
    if (options.long_side) out += fmt::format(" · {} px", *options.long_side);
    const ColorSpace space = shown_space(options);
    if (space != ColorSpace::Srgb) out += " · " + space_text(space);
    return out;
}

std::string folder_label(std::string_view folder) {
    // "/photos/out//" is trimmed to "/photos/out" and gives "out". At least one character is kept,
    // so "/" survives the trimming, yields an empty last part and is returned whole.
    std::string_view rest = folder;
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    const std::size_t slash = rest.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::string(folder);
    return util::text::lossy_utf8(last);
}

std::string export_label(std::size_t photos, std::size_t ticked) {
    // Each photo is counted once per ticked preset: 3 photos with 2 presets make 6 files. With one
    // preset the label falls back to the photo count, and 1 photo with 1 preset gets the plain
    // label.
    if (ticked > 1) return i18n::fill(i18n::text("export_tab.export_files"), {{"n", photos * ticked}});
    if (photos > 1) return i18n::fill(i18n::text("export_tab.export_n"), {{"n", photos}});
    return std::string(i18n::text("export_tab.export"));
}

std::string cancel_label(std::uint64_t done, std::uint64_t total, bool cancelling) {
    if (cancelling) return std::string(i18n::text("export_tab.cancelling"));
    // With 2 of 5 done, the third is in progress and 3 is shown. With 5 of 5 done, min holds the
    // number at 5.
    return i18n::fill(i18n::text("export_tab.cancel"), {{"done", std::min(done + 1, total)}, {"total", total}});
}

std::string ticked_summary(std::span<const std::string> ticked_names) {
    if (ticked_names.size() == 1) return ticked_names.front();
    if (ticked_names.empty()) return std::string(i18n::text("export_tab.presets_none_ticked"));
    const auto n = static_cast<long long>(ticked_names.size());
    return i18n::fill(i18n::plural_key("export_tab.presets_ticked", n), {{"n", n}});
}

std::array<std::uint32_t, 2> output_size(const ExportOptions& resolved, std::uint32_t w0, std::uint32_t h0) {
    if (resolved.instagram) {
        const auto layout = export_::instagram::Layout::make(resolved.canvas, w0, h0, resolved.border);
        return {layout.width, layout.height};
    }
    // A 6000 × 4000 photo with a long side of 2048 is scaled by about 0.3413 to 2048 × 1365. The
    // strict comparison also keeps a 0 × 0 photo away from the division, as no unsigned long side
    // is below 0.
    const std::uint32_t longer = std::max(w0, h0);
    if (resolved.long_side && *resolved.long_side < longer) {
        const float s = float(*resolved.long_side) / float(longer);
        // The lower bound of 1 matters for very thin photos: 10000 × 2 at a long side of 1000
        // would round 0.2 down to a height of 0.
        return {std::max<std::uint32_t>(1, round_half_away(float(w0) * s)),
                std::max<std::uint32_t>(1, round_half_away(float(h0) * s))};
    }
    return {w0, h0};
}

std::string size_line(const ExportOptions& resolved, std::uint32_t w0, std::uint32_t h0,
                      const std::optional<std::string>& space_name) {
    const auto [w, h] = output_size(resolved, w0, h0);
    const ColorSpace space = shown_space(resolved);
    // Without a known profile name, Same as original falls back to its general text.
    const std::string space_shown = space == ColorSpace::Original && space_name
                                        ? i18n::fill(i18n::text("export_tab.space_as_original"), {{"space", *space_name}})
                                        : space_text(space);
    std::string out = resolved.format == ExportFormat::Jpeg
                          ? i18n::fill(i18n::text("export_tab.summary_jpeg"),
                                       {{"w", w}, {"h", h}, {"quality", int(resolved.quality)}, {"space", space_shown}})
                          : i18n::fill(i18n::text("export_tab.summary_tiff"), {{"w", w}, {"h", h}, {"space", space_shown}});
    // Strictly smaller: a photo whose longer side equals the chosen one gets no note, since
    // nothing was held back.
    if (resolved.long_side && std::max(w0, h0) < *resolved.long_side)
        out = fmt::format("{} · {}", out, i18n::text("export_tab.not_enlarged"));
    if (resolved.instagram && resolved.border > 0.0f) {
        const bool black = resolved.background == export_::instagram::Background::Black;
        out = fmt::format("{} · {}", out, i18n::text(black ? "export_tab.card_border_black" : "export_tab.card_border_white"));
    }
    return out;
}

std::optional<std::string> also_line(std::span<const std::string> ticked_names, std::string_view preset) {
    std::vector<std::string> others;
    for (const std::string& name : ticked_names)
        if (name != preset) others.push_back(name);
    if (others.empty()) return std::nullopt;
    if (others.size() == 1) return i18n::fill(i18n::text("export_tab.also_with"), {{"names", others[0]}});
    if (others.size() == 2) {
        const std::string both = i18n::fill(i18n::text("export_tab.and"), {{"a", others[0]}, {"b", others[1]}});
        return i18n::fill(i18n::text("export_tab.also_with"), {{"names", both}});
    }
    // Names keep the order they came in. With three others the first is named and the rest
    // counted, as in "A and 2 more".
    return i18n::fill(i18n::text("export_tab.also_with_more"), {{"name", others[0]}, {"n", others.size() - 1}});
}

std::size_t strip_controls(std::string& text, std::optional<std::size_t> cursor) {
    const std::size_t cur = cursor.value_or(util::text::characters(text));
    std::string out;
    out.reserve(text.size());
    std::size_t removed_before = 0;
    std::size_t character = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t n = control_at(text, at)) {
            // Only controls before the cursor move it. In "a", tab, "b" with the cursor at 2, one
            // is removed before it, leaving "ab" with the cursor at 1.
            if (character < cur) ++removed_before;
            at += n;
            ++character;
            continue;
        }
        // Starting at at + 1 guarantees progress even on a stray continuation byte. The whole
        // character is copied at once, so it is never split.
        std::size_t end = at + 1;
        while (end < text.size() && continues(text[end])) ++end;
        out.append(text, at, end - at);
        at = end;
        ++character;
    }
    text = std::move(out);
    // The inner min keeps the unsigned subtraction from wrapping below zero; the outer one brings
    // a cursor that was past the end back to the end of the shortened text.
    return std::min(cur - std::min(cur, removed_before), util::text::characters(text));
}

std::size_t insert_at(std::string& text, std::optional<std::size_t> cursor, std::string_view insert) {
    const std::size_t length = util::text::characters(text);
    const std::size_t p = cursor && *cursor <= length ? *cursor : length;
    // The character position becomes a byte offset here. Inserting "{x}" at character 2 of "aéb"
    // goes in at byte 3, before "b", and the cursor returned is 5.
    text.insert(byte_at(text, p), insert);
    return p + util::text::characters(insert);
}

std::string key_tip(export_::options::Key key, const std::optional<export_::options::NameParts>& parts,
                    const ExportOptions& options) {
    // In fmt, doubled braces print as single ones, so the inner format wraps the key's word in
    // braces as it is written in a template.
    const std::string first =
        fmt::format("{} · {}", fmt::format("{{{}}}", export_::options::word(key)), export_::options::description(key));
    if (!parts) return first;
    std::string value = parts->value(key, options);
    if (value.empty()) value = std::string(i18n::text("export_tab.key_empty"));
    return fmt::format("{}\n{}: {}", first, i18n::text("export_tab.key_now"), value);
}

}  // namespace app::export_tab
