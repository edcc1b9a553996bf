/*
 * Builds the factory presets and keeps the preset list and the selected name consistent with each
 * other. Name lookups compare lower-cased copies. ensure() relies on position() to turn a loosely
 * matching or stale name into a real one, and settle() relies on ensure() before it ticks
 * anything.
 */
#include "app/panel/export/presets.hpp"

#include <algorithm>

#include "i18n/i18n.hpp"
#include "style/text.hpp"

namespace app::export_tab::presets {

std::vector<Preset> factory() {
    using export_::ExportFormat;
    using export_::color_space::ColorSpace;
    export_::options::ExportOptions full;
    full.format = ExportFormat::Jpeg;
    full.quality = 95;
    full.color_space = ColorSpace::Srgb;

    // Both variants copy full, not each other, so the TIFF preset gets neither the 2048 limit nor
    // the name suffix of the web one.
    export_::options::ExportOptions web = full;
    web.quality = 90;
    web.long_side = 2048;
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

}  // namespace app::export_tab::presets

namespace app::export_tab {

std::optional<std::size_t> position(std::span<const Preset> list, std::string_view name) {
    const std::string wanted = style::text::lower(name);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (style::text::lower(list[i].name) == wanted) return i;
    return std::nullopt;
}

void ensure(std::optional<std::string>& selected, std::vector<Preset>& list) {
    if (list.empty()) list = presets::factory();
    if (!selected) {
        selected = list.front().name;
        return;
    }
    // Index 0 is valid because the list was filled above. A selected "WEB 2048 PX" becomes the
    // stored "Web 2048 px"; an unknown name becomes the first preset's.
    const std::size_t i = position(list, *selected).value_or(0);
    if (list[i].name != *selected) selected = list[i].name;
}

void settle(std::optional<std::string>& selected, std::vector<Preset>& list) {
    for (Preset& p : list) p.options = p.options.migrated();
    ensure(selected, list);
    if (std::any_of(list.begin(), list.end(), [](const Preset& p) { return p.ticked; })) return;
    // ensure() has set the selected name by now, so dereferencing it is valid.
    list[position(list, *selected).value_or(0)].ticked = true;
}

}  // namespace app::export_tab
