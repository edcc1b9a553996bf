/*
 * Turns one export record into the settings, folder and file name that an export uses, and repairs
 * stored records. A file name is built by walking the template, asking NameParts::value for the
 * text of each known key and passing the joined result through path_safe. The Instagram overrides
 * live in resolved(), which both writer() and file_name() go through, so the extension agrees with
 * the format handed to the writer. migrated() is a separate step that the other methods here do
 * not call, so a caller must run it before relying on the clamped ranges.
 */
#include "export/options.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "export/writer.hpp"
#include "i18n/i18n.hpp"
#include "util/text.hpp"

namespace export_ {

std::string_view extension(ExportFormat format) { return format == ExportFormat::Tiff16 ? "tif" : "jpg"; }

namespace {

// One UTF-8 character at `at`: its code point and length; an invalid byte
// is returned as itself with length 1 and code point -1.
std::pair<long, std::size_t> next_char(std::string_view s, std::size_t at) {
    // `at` must be below s.size(). For "é" (C3 A9) the length is 2, the mask 0x1F leaves 3, and
    // the loop makes (3 << 6) | 0x29 = 0xE9.
    const auto b0 = static_cast<unsigned char>(s[at]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    // A stray continuation byte or a sequence cut off by the end counts as one bad byte, so
    // callers still advance and nothing past the end is read.
    if (len == 0 || at + len > s.size()) return {-1, 1};
    long cp = b0 & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[at + k]);
        if ((b & 0xC0) != 0x80) return {-1, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len};
}

// The -1 of an invalid byte matches no range, so path_safe keeps such bytes and never trims them.
bool is_unicode_space(long cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

}  // namespace

std::optional<ExportFormat> format_from_path(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    // The last dot decides: "roll.01.jpeg" gives "jpeg", while "photo." gives an empty extension
    // that matches nothing below.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    const std::string ext = util::text::ascii_lower(std::string_view(name).substr(dot + 1));
    if (ext == "jpg" || ext == "jpeg") return ExportFormat::Jpeg;
    if (ext == "tif" || ext == "tiff") return ExportFormat::Tiff16;
    return std::nullopt;
}

}  // namespace export_

namespace export_::options {

namespace {

bool is_separator(char c) { return c == ' ' || c == '-' || c == '.' || c == '_'; }

// Negative values and NaN both come out as 0, because std::max keeps its first argument when the
// comparison is false.
std::uint32_t round_half_away(float v) { return static_cast<std::uint32_t>(std::max(0.0f, std::round(v))); }

color_space::ColorSpace settled(std::optional<color_space::ColorSpace> space, ExportFormat format) {
    using color_space::ColorSpace;
    if (!space) return format == ExportFormat::Jpeg ? ColorSpace::Srgb : ColorSpace::Original;
    if (*space == ColorSpace::ProPhoto && format == ExportFormat::Jpeg) return ColorSpace::Srgb;
    return *space;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement is never scanned again. `from`
    // must not be empty, since an empty text matches everywhere and the loop would not end.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

}  // namespace

// These words are matched against templates and also form the catalog keys, so changing one breaks
// stored templates and the label and description lookups.
std::string_view word(Key key) {
    switch (key) {
        case Key::Name: return "name";
        case Key::Film: return "film";
        case Key::Iso: return "iso";
        case Key::Push: return "push";
        case Key::Ev: return "ev";
        case Key::Format: return "format";
        case Key::Style: return "style";
        case Key::Size: return "size";
        case Key::Preset: return "preset";
    }
    return "name";
}

std::string label(Key key) { return std::string(i18n::text("export_tab.label_" + std::string(word(key)))); }
std::string description(Key key) { return std::string(i18n::text("export_tab.key_" + std::string(word(key)))); }

std::string path_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto [cp, len] = next_char(text, at);
        // This runs before the trimming, so a leading tab becomes "-" and stays, while a leading
        // space is removed. For example " ..a/b: " ends as "a-b-".
        if (cp == '/' || cp == ':' || (cp >= 0 && cp < 32) || (cp >= 127 && cp <= 159)) {
            out += '-';
        } else {
            out.append(text.substr(at, len));
        }
        at += len;
    }
    std::size_t begin = 0;
    while (begin < out.size()) {
        auto [cp, len] = next_char(out, begin);
        if (cp != '.' && !is_unicode_space(cp)) break;
        begin += len;
    }
    out.erase(0, begin);
    // Trailing white space: walk forward remembering where the last run began.
    std::size_t keep = 0;
    for (std::size_t at = 0; at < out.size();) {
        auto [cp, len] = next_char(out, at);
        at += len;
        if (!is_unicode_space(cp)) keep = at;
    }
    out.resize(keep);
    return out;
}

std::string NameParts::value(Key key, const ExportOptions& options) const {
    switch (key) {
        case Key::Name: return path_safe(name);
        case Key::Film: return std::string(film);
        case Key::Format: return std::string(format);
        case Key::Style: return style ? path_safe(*style) : std::string();
        case Key::Preset: return preset ? path_safe(*preset) : std::string();
        case Key::Iso: return std::to_string(iso);
        case Key::Push: return push == 0 ? std::string() : fmt::format("push{:+d}", static_cast<int>(push));
        case Key::Ev: {
            // Rounding to tenths comes first so that the zero test sees the printed value: 0.04
            // gives an empty text, 1.0 gives "ev+1" and -0.33 gives "ev-0.3".
            const float x = std::round(ev * 10.0f) / 10.0f;
            if (x == 0.0f || std::isnan(x)) return {};
            if (x == std::trunc(x)) return fmt::format("ev{:+d}", static_cast<long long>(x));
            return fmt::format("ev{:+.1f}", x);
        }
        case Key::Size: {
            // The canvas layout sets the size here and long_side is ignored, in line with
            // resolved() clearing it.
            if (options.instagram) {
                const auto layout = instagram::Layout::make(options.canvas, size[0], size[1], options.border);
                return fmt::format("{}px", std::max(layout.width, layout.height));
            }
            const std::uint32_t longer = std::max(size[0], size[1]);
            // The long side only shrinks. A 6000 x 4000 photo with 2048 gives 2048 x 1365 and so
            // "2048px"; with 8192 it stays "6000px".
            if (options.long_side && *options.long_side < longer) {
                const float q = static_cast<float>(*options.long_side) / static_cast<float>(longer);
                const auto w = std::max<std::uint32_t>(1, round_half_away(static_cast<float>(size[0]) * q));
                const auto h = std::max<std::uint32_t>(1, round_half_away(static_cast<float>(size[1]) * q));
                return fmt::format("{}px", std::max(w, h));
            }
            return fmt::format("{}px", longer);
        }
    }
    return {};
}

ExportOptions ExportOptions::migrated() const {
    ExportOptions m = *this;
    replace_all(m.template_, "{nombre}", "{name}");
    replace_all(m.template_, "{película}", "{film}");
    // This must follow the key renaming, so that an old "{nombre}_{película}" also ends as
    // "{name}_{film}_{iso}". Only this exact template gains the ISO.
    if (m.template_ == "{name}_{film}") m.template_ = "{name}_{film}_{iso}";
    m.quality = std::clamp<std::uint8_t>(m.quality, 60, 100);
    if (m.long_side) m.long_side = std::clamp<std::uint32_t>(*m.long_side, 256, 8192);
    // `format` itself is not changed by the repair, so the colour space can be settled against it
    // at any point here.
    m.color_space = settled(m.color_space, m.format);
    m.dpi = std::clamp<std::uint32_t>(m.dpi, 72, 1200);
    if (m.border < 0.0f) m.border = 0.0f;
    if (m.border > 15.0f) m.border = 15.0f;
    return m;
}

ExportOptions ExportOptions::resolved() const {
    if (!instagram) return *this;
    // The instagram flag, canvas, background, border, template and folder carry over, so resolving
    // a second time gives the same record.
    ExportOptions r = *this;
    r.format = ExportFormat::Jpeg;
    r.quality = 95;
    r.long_side.reset();
    r.clean_exif = true;
    r.color_space = color_space::ColorSpace::Srgb;
    r.dpi = 72;
    return r;
}

WriteSettings ExportOptions::writer() const {
    const ExportOptions r = resolved();
    WriteSettings w;
    w.long_side.reset();
    w.dpi = r.dpi;
    w.format = r.format;
    w.clean_exif = r.clean_exif;
    w.instagram = instagram;
    // Without Instagram, resolved() is a plain copy that may still hold no colour space, or
    // ProPhoto with Jpeg, so it is settled here even for a record that was never migrated.
    w.color_space = settled(r.color_space, r.format);
    w.quality = r.quality;
    return w;
}

std::optional<std::filesystem::path> ExportOptions::folder_path() const {
    if (!folder) return std::nullopt;
    if (!folder->empty() && (*folder)[0] == '/') return std::filesystem::path(*folder);
    const char* home = std::getenv("HOME");
    // An unset and an empty HOME are treated alike, leaving a path relative to the working
    // directory.
    if (!home || !*home) return std::filesystem::path(*folder);
    return std::filesystem::path(home) / *folder;
}

std::string ExportOptions::file_name(const NameParts& parts) const {
    std::string name;
    // Set while the last key gave an empty value and no text has followed, so that its separators
    // are not doubled. With push 0, "{name}_{push}_{iso}" gives "a_400": the second "_" is dropped
    // because the name already ends in one.
    bool empty_mark = false;
    auto append_text = [&](std::string_view text) {
        if (empty_mark && (name.empty() || is_separator(name.back()))) {
            while (!text.empty() && is_separator(text.front())) text.remove_prefix(1);
        }
        if (!text.empty()) {
            name.append(text);
            empty_mark = false;
        }
    };

    std::string_view t = template_;
    std::size_t text_start = 0;
    std::size_t at = 0;
    while (at < t.size()) {
        const auto open = t.find('{', at);
        if (open == std::string_view::npos) break;
        const auto close = t.find('}', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view inner = t.substr(open + 1, close - open - 1);
        std::optional<Key> key;
        for (Key k : ALL_KEYS)
            if (word(k) == inner) key = k;
        if (!key) {
            // An unknown key stays as literal text because text_start does not move. Going on just
            // after the brace lets "{{name}" still find {name} and keep the first "{".
            at = open + 1;
            continue;
        }
        append_text(t.substr(text_start, open - text_start));
        const std::string value = parts.value(*key, *this);
        name += value;
        empty_mark = value.empty();
        at = text_start = close + 1;
    }
    append_text(t.substr(text_start));
    // The template ended on an empty value, so "{name}_{push}" gives "a" and not "a_".
    if (empty_mark) {
        while (!name.empty() && is_separator(name.back())) name.pop_back();
    }

    // The whole name is cleaned again because literal template text may hold "/" or leading dots,
    // which value() never sees.
    std::string safe = path_safe(name);
    if (safe.empty()) safe = path_safe(parts.name);
    if (safe.empty()) safe = "Kavrik";
    return safe + "." + std::string(extension(resolved().format));
}

}  // namespace export_::options
