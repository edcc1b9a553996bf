/*
 * Keeps the list of export presets and its selected name consistent while presets are saved,
 * renamed, deleted or loaded. Names act as keys: they are cleaned before being stored and compared
 * without regard to case, so two presets should not differ in case alone. A loaded list goes
 * through settle, which makes names distinct, then calls ensure for the selection and finally sees
 * that something is ticked. The edits rely on that state, and same_files uses the names as map
 * keys.
 */
#include "app/document/presets.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "file/file.hpp"
#include "i18n/i18n.hpp"
#include "style/text.hpp"
#include "util/text.hpp"

namespace app::presets {

using export_tab::index_of;
using export_tab::position;

namespace {

// The code point at `at` of valid UTF-8 and its length in bytes.
std::pair<char32_t, std::size_t> code_point(std::string_view s, std::size_t at) {
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) return {b, 1};
    // The lead byte tells the length, and the mask keeps its payload bits: 0x1F for two bytes,
    // 0x0F for three, 0x07 for four. For C3 A9, 0xC3 gives 3, and 3 shifted by six with 0x29 added
    // gives U+00E9.
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t c = b & (0x7F >> n);
    for (std::size_t i = 1; i < n && at + i < s.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    return {c, n};
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::vector<Preset> factory() {
    using export_::ExportFormat;
    using export_::color_space::ColorSpace;
    export_::options::ExportOptions full;
    full.format = ExportFormat::Jpeg;
    full.quality = 95;
    full.color_space = ColorSpace::Srgb;

    export_::options::ExportOptions web = full;
    web.quality = 90;
    web.long_side = 2048;
    // The web preset is a copy of the full-size one and also a JPEG, so the extra part of the
    // template is what sets their file names apart.
    web.template_ += "_{size}";

    export_::options::ExportOptions tiff = full;
    tiff.format = ExportFormat::Tiff16;
    tiff.color_space = ColorSpace::Original;

    return {
        Preset{std::string(i18n::text("export_tab.factory_full")), full, true},
        Preset{std::string(i18n::text("export_tab.factory_web")), web, false},
        Preset{std::string(i18n::text("export_tab.factory_tiff")), tiff, false},
    };
}

bool same_name(std::string_view a, std::string_view b) { return style::text::lower(a) == style::text::lower(b); }

// The UTF-8 repair must come first because code_point expects valid input. Control characters
// become spaces, so a tab between two words still separates them. The result can be empty, which
// callers have to check.
std::string clean_name(std::string_view name) {
    const std::string text = util::text::lossy_utf8(name);
    std::string spaced;
    spaced.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, n] = code_point(text, at);
        if (is_control(c)) spaced += ' ';
        else spaced.append(text, at, n);
        at += n;
    }
    std::string trimmed = style::text::trim(spaced);
    std::size_t at = 0;
    // Counts code points but advances by bytes, so the cut does not fall inside a multi-byte
    // character.
    for (std::size_t kept = 0; at < trimmed.size() && kept < NAME_CHARACTERS; ++kept) at += code_point(trimmed, at).second;
    trimmed.resize(at);
    // The cut may have left a space at the end, hence the second trim.
    return style::text::trim(trimmed);
}

// The pointer leads into `list` and lasts only until the list is changed.
const Preset* find(std::span<const Preset> list, std::string_view name) {
    const auto at = position(list, name);
    return at ? &list[*at] : nullptr;
}

std::optional<std::string> save(std::vector<Preset>& list, std::string_view name,
                                const export_::options::ExportOptions& options) {
    std::string cleaned = clean_name(name);
    if (cleaned.empty()) return std::nullopt;
    // Saving over a preset replaces its options alone; its place, tick and spelling stay. Saving
    // as "web" when "Web" exists returns "Web", the name to select.
    if (const auto at = position(list, cleaned)) {
        list[*at].options = options;
        return list[*at].name;
    }
    list.push_back(Preset{cleaned, options, false});
    return cleaned;
}

std::optional<std::string> rename(std::vector<Preset>& list, std::string_view old_name, std::string_view new_name) {
    std::string cleaned = clean_name(new_name);
    // is_taken lets a preset's own name through, so changing "web" to "Web" works.
    if (cleaned.empty() || is_taken(list, old_name, cleaned)) return std::nullopt;
    const auto at = index_of(list, old_name);
    if (!at) return std::nullopt;
    list[*at].name = cleaned;
    return cleaned;
}

bool is_taken(std::span<const Preset> list, std::string_view current, std::string_view candidate) {
    const std::string c = clean_name(candidate);
    if (same_name(c, current)) return false;
    return position(list, c).has_value();
}

bool delete_(std::vector<Preset>& list, std::size_t index) {
    // The last preset cannot be deleted, so the list does not become empty here.
    if (list.size() < 2 || index >= list.size()) return false;
    list.erase(list.begin() + std::ptrdiff_t(index));
    return true;
}

}  // namespace app::presets

namespace app::export_tab::list {

std::string new_name(std::span<const presets::Preset> list) {
    const std::string base(i18n::text("export_tab.new_name"));
    if (!position(list, base)) return base;
    // Numbering starts at 2 and takes the first free number. The loop ends because a finite list
    // cannot hold every candidate.
    for (std::size_t n = 2;; ++n) {
        std::string candidate = fmt::format("{} {}", base, n);
        if (!position(list, candidate)) return candidate;
    }
}

}  // namespace app::export_tab::list

namespace app::export_tab {

std::optional<std::size_t> position(std::span<const Preset> list, std::string_view name) {
    const std::string wanted = style::text::lower(name);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (style::text::lower(list[i].name) == wanted) return i;
    return std::nullopt;
}

// An exact match wins over an earlier one that differs in case: in a list of "web" and "Web",
// asking for "Web" gives 1 here and 0 from position.
std::optional<std::size_t> index_of(std::span<const Preset> list, std::string_view name) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return i;
    return position(list, name);
}

void ensure(std::optional<std::string>& selected, std::vector<Preset>& list) {
    // Must come first, as front() and the fallback index 0 below need a preset to exist.
    if (list.empty()) list = presets::factory();
    if (!selected) {
        selected = list.front().name;
        return;
    }
    // An unknown name falls back to the first preset, and a name differing only in case takes the
    // list's spelling.
    const std::size_t i = position(list, *selected).value_or(0);
    if (list[i].name != *selected) selected = list[i].name;
}

void settle(std::optional<std::string>& selected, std::vector<Preset>& list) {
    // A state written by hand or by an older version may repeat a name or
    // hold one that cannot be typed: every preset must stay reachable by
    // its name, so later twins are numbered.
    bool followed = false;
    std::vector<Preset> kept;
    kept.reserve(list.size());
    for (Preset& p : list) {
        p.options = p.options.migrated();
        std::string name = presets::clean_name(p.name);
        if (name.empty()) name = list::new_name(kept);
        // Only names already kept are checked, so the first twin keeps its name. "Web", "web",
        // "Web 2" become "Web", "web 2", "Web 2 2".
        if (position(kept, name)) {
            for (std::size_t n = 2;; ++n) {
                std::string candidate = fmt::format("{} {}", name, n);
                if (!position(kept, candidate)) {
                    name = std::move(candidate);
                    break;
                }
            }
        }
        // Compared with the name as loaded, before it is replaced. The flag stops a second move:
        // with " Web" selected, `selected` becomes "Web", and a later preset loaded as "Web" would
        // otherwise take the selection over.
        if (!followed && selected && *selected == p.name) {
            selected = name;
            followed = true;
        }
        p.name = std::move(name);
        kept.push_back(std::move(p));
    }
    list = std::move(kept);
    ensure(selected, list);
    if (std::any_of(list.begin(), list.end(), [](const Preset& p) { return p.ticked; })) return;
    // ensure has just made the selected name one from the list, so this ticks the selected preset.
    list[position(list, *selected).value_or(0)].ticked = true;
}

std::map<std::string, std::string> same_files(std::span<const Preset> ticked,
                                              const export_::options::NameParts& parts,
                                              const std::optional<std::filesystem::path>& folder) {
    std::vector<std::pair<std::filesystem::path, std::string>> seen;
    std::map<std::string, std::string> out;
    for (const Preset& p : ticked) {
        export_::options::NameParts mine = parts;
        // Set for each preset because the file name may contain the preset's name.
        mine.preset = p.name;
        // The preset's own folder wins over the shared one; with neither, the bare file name is
        // compared.
        std::filesystem::path where = p.options.folder_path().value_or(folder.value_or(std::filesystem::path()));
        const std::filesystem::path file = where / p.options.file_name(mine);
        const auto first = std::find_if(seen.begin(), seen.end(),
                                        [&](const auto& s) { return ::file::same_path(s.first, file); });
        if (first == seen.end()) {
            seen.emplace_back(file, p.name);
            continue;
        }
        out[p.name] = first->second;
        // The first preset keeps its first partner. If A, B and C write one file, B and C both
        // point to A, while A points to B.
        out.try_emplace(first->second, p.name);
    }
    return out;
}

}  // namespace app::export_tab
