/*
 * Holds the text of the Help window as constant tables and hands them out as spans, with a few
 * functions that turn entries into what is drawn. The tables mostly store translation keys, not
 * text, so the language is resolved at lookup time; names typed by the user or called by an agent
 * are literal. Key names take a path of their own: keys_text resolves a row, key_parts cuts it at
 * the separators, and framed tells which parts look like keys. The arrays have static storage, so
 * the spans stay valid for the whole run.
 */
#include "app/windows/help/guides.hpp"

#include <fmt/format.h>

#include "i18n/i18n.hpp"
#include "util/text.hpp"

namespace app::help {

namespace {

using film::stock::Stock;

constexpr std::string_view STEPS[] = {"guide.start.open", "guide.start.film", "guide.start.adjust",
                                      "guide.start.export"};
constexpr std::string_view EDITOR_STEPS[] = {"guide.start.editor_send", "guide.start.editor_adjust",
                                             "guide.start.editor_save", "guide.start.editor_final"};
// Each card refers to its array of steps through a view and copies nothing, so the arrays have to
// be declared before it and have static storage.
constexpr StepsCard START[] = {
    {"guide.start.steps", STEPS},
    {"guide.start.editor", EDITOR_STEPS},
};

constexpr Term FILM_TERMS[] = {
    {"panel.film.film_color", "help.film_color"},
    {"panel.film.film_color_bw", "help.film_color_bw"},
    {"panel.film.curve", "help.curve"},
    {"panel.film.halation", "help.halation"},
    {"panel.film.expired", "help.expired"},
};
// The Negative and Print cards open with the section's own name.
constexpr Term NEGATIVE_TERMS[] = {
    {"panel.section.negative", "guide.glossary.negative"},
    {"panel.negative.format", "help.format"},
    {"panel.negative.shot_ev", "help.shot_ev"},
    {"panel.negative.push", "help.push"},
};
constexpr Term GRAIN_TERMS[] = {
    {"panel.grain.amount", "help.amount"},
    {"panel.grain.iso", "help.iso"},
    {"panel.grain.softness", "help.softness"},
    {"panel.grain.fusion", "help.fusion"},
    {"panel.grain.highlights", "help.highlights"},
    {"panel.grain.mids", "help.mids"},
    {"panel.grain.shadows", "help.shadows"},
};
constexpr Term PRINT_TERMS[] = {
    {"panel.section.print", "guide.glossary.print"},
    {"panel.print.output", "help.output"},
    {"panel.print.scanner", "help.scanner"},
    {"panel.print.grade", "help.grade"},
    {"panel.print.print_development", "help.print_development"},
    {"panel.print.print_ev", "help.print_ev"},
    {"panel.print.bleach_bypass", "help.bleach_bypass"},
    {"panel.print.print_sharpness", "help.print_sharpness"},
};
constexpr TermsCard GLOSSARY[] = {
    {"panel.section.film", FILM_TERMS},
    {"panel.section.negative", NEGATIVE_TERMS},
    {"panel.section.grain", GRAIN_TERMS},
    {"panel.section.print", PRINT_TERMS},
};

using shortcuts::Shortcut;
// The keys in Linux's names: Ctrl for Command, the modifiers before the key
// in the order of the menus (Shift, Ctrl).
constexpr Shortcut FILE_KEYS[] = {
    {"Ctrl+O", false, "app.shortcuts.open"},
    {"Ctrl+?", false, "app.shortcuts.start_guide"},
    {"H / J", false, "app.shortcuts.previous_next"},
    {"Ctrl+A", false, "app.shortcuts.select_all"},
    {"⌫", false, "app.shortcuts.remove"},
    {"F7 / F8", false, "app.shortcuts.variants"},
    {"Ctrl+S", false, "app.shortcuts.save"},
    {"Shift+Ctrl+E", false, "app.shortcuts.export"},
    {"E", false, "app.shortcuts.export_tab"},
};
// The flag says whether the first string is a translation key or the literal key names. It is true
// only for gestures described in words; a wrong flag would show the raw key or look up literal key
// names as a translation.
constexpr Shortcut EDIT_KEYS[] = {
    {"K", false, "app.shortcuts.search"},
    {"F", false, "app.shortcuts.pick_film"},
    {"I", false, "app.shortcuts.pick_iso"},
    {"T", false, "app.shortcuts.pick_format"},
    {"Tab / Shift+Tab", false, "app.shortcuts.next_control"},
    {"P / S / C", false, "app.shortcuts.output"},
    {"R", false, "app.shortcuts.reset_all"},
    {"Ctrl+Z / Shift+Ctrl+Z", false, "app.shortcuts.undo_redo"},
    {"Shift+Ctrl+C / Shift+Ctrl+V", false, "app.shortcuts.copy_paste"},
    {"Shift+Ctrl+N", false, "app.shortcuts.new_style"},
    {"1–9", false, "app.shortcuts.apply_style"},
    {"Ctrl+,", false, "app.shortcuts.settings"},
    {"app.shortcuts.keys_double_click_control", true, "app.shortcuts.reset_control"},
    {"⌫", false, "app.shortcuts.reset_focused"},
    {"0–9", false, "app.shortcuts.type_value"},
};
// Alternatives are parted by a slash with a space on each side, which key_parts relies on: the
// arrows row yields four parts, and the zoom row yields "Ctrl++" and "Ctrl+−".
constexpr Shortcut VIEW_KEYS[] = {
    {"Ctrl++ / Ctrl+−", false, "app.shortcuts.zoom"},
    {"Z", false, "app.shortcuts.toggle_zoom"},
    {"↑ / ↓ / ← / →", false, "app.shortcuts.pan"},
    {"app.shortcuts.keys_wheel", true, "app.shortcuts.wheel"},
    {"app.shortcuts.keys_double_click", true, "app.shortcuts.double_click"},
    {"O", false, "app.shortcuts.original"},
    {"Y", false, "app.shortcuts.split"},
    {"D", false, "app.shortcuts.panel"},
    {"L", false, "app.shortcuts.loupe"},
    {"B", false, "app.shortcuts.list"},
};
constexpr shortcuts::Group GROUPS[] = {
    {"app.shortcuts.group_file", FILE_KEYS},
    {"app.shortcuts.group_edit", EDIT_KEYS},
    {"app.shortcuts.group_view", VIEW_KEYS},
};

using agents::Entry;
// The first string is the tool's name and is shown untranslated; the second is the key of its
// description. Empty braces mean no example, and the Agents tab then leaves out the line under the
// description.
constexpr Entry TOOLS[] = {
    {"list_stocks", "guide.agents.list_stocks", {}},
    {"list_controls", "guide.agents.list_controls", {}},
    {"list_styles", "guide.agents.list_styles", {}},
    {"suggest_stocks", "guide.agents.suggest_stocks", {}},
    {"contact_sheet", "guide.agents.contact_sheet", {}},
    {"render", "guide.agents.render", {}},
    {"render_batch", "guide.agents.render_batch", {}},
    {"save_style", "guide.agents.save_style", {}},
};
constexpr Entry WINDOW_TOOLS[] = {
    {"window_state", "guide.agents.window_state", {}},
    {"window_open", "guide.agents.window_open", {}},
    {"window_select", "guide.agents.window_select", {}},
    {"window_set", "guide.agents.window_set", {}},
};
// The examples are literal command lines, shown in the monospace font and not translated. They
// have to be kept in step with the options by hand.
constexpr Entry MODES[] = {
    {"--render", "guide.agents.cli_render", "kavrik --render in.jpg out.jpg trix400 amount=40"},
    {"--batch", "guide.agents.cli_batch", "kavrik --batch photos/ --out out/ portra400"},
    {"--lut", "guide.agents.cli_lut", "kavrik --lut out.cube velvia50"},
    {"--stocks", "guide.agents.cli_stocks", {}},
    {"--controls", "guide.agents.cli_controls", {}},
    {"--styles", "guide.agents.cli_styles", {}},
    {"--help", "guide.agents.cli_help", {}},
};
// The Agents tab numbers these from 1 in this order and puts the copy button beside the first, so
// the copy step has to stay at the front.
constexpr std::string_view CONNECT[] = {"guide.agents.connect_copy", "guide.agents.connect_paste",
                                        "guide.agents.connect_use"};

// The spaces are part of it, so a slash without them does not split a text.
constexpr std::string_view SEPARATOR = " / ";
// Each prefix includes its plus sign, so a longer word that merely begins with "Alt" or "Shift"
// does not count as a key combination.
constexpr std::string_view MODIFIERS[] = {"Ctrl+", "Shift+", "Alt+"};

}  // namespace

std::span<const StepsCard> start_cards() { return START; }
std::span<const TermsCard> glossary_cards() { return GLOSSARY; }

namespace films {

// The stocks in menu order without the None entry, which is a choice in the menu but no film to
// describe. The vector is built anew on each call.
std::vector<Stock> guide_order() {
    std::vector<Stock> out;
    for (Stock s : film::stock::MENU_ORDER) {
        if (s != Stock::None) out.push_back(s);
    }
    return out;
}

std::string blurb(Stock stock) {
    return std::string(i18n::text(fmt::format("guide.films.{}", film::stock::slug(stock))));
}

// The kind is translated on its own first and then handed, with the box speed, to the translated
// sentence. The placeholder names kind and iso therefore have to match those in every translation.
std::string kind_line(Stock stock) {
    const std::string kind(i18n::text(film::stock::tag(stock).value_or("")));
    return i18n::fill(i18n::text("guide.films.kind"), {{"kind", kind}, {"iso", film::stock::box_speed(stock)}});
}

}  // namespace films

namespace shortcuts {

std::span<const Group> groups() { return GROUPS; }

// Returns a copy, so the result does not depend on the lifetime of the row or of the translation
// it came from.
std::string keys_text(const Shortcut& row) {
    return std::string(row.keys_translated ? i18n::text(row.keys) : row.keys);
}

// Cuts from the front. "Ctrl+Z / Shift+Ctrl+Z" has its separator at 6: the first six characters
// are stored, nine are dropped, and the rest, having no separator, is stored whole. A text without
// a separator gives one part, and an empty text gives one empty part, so the result is never
// empty.
std::vector<std::string> key_parts(std::string_view keys) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t at = keys.find(SEPARATOR);
        // With no separator left, the position is npos and substr takes everything remaining,
        // which is why the part is stored before the loop ends.
        out.emplace_back(keys.substr(0, at));
        if (at == std::string_view::npos) break;
        keys.remove_prefix(at + SEPARATOR.size());
    }
    return out;
}

// Sorts by length first: up to four characters is taken for a key, such as "Tab", "F7" or "1–9".
// Anything longer needs a modifier in front, so "Shift+Tab" is framed while a longer gesture in
// words is not. A translated gesture of four characters or fewer would be framed too.
bool framed(std::string_view part) {
    // Counts characters, not bytes, since a single symbol or arrow takes three bytes in UTF-8.
    if (util::text::characters(part) <= 4) return true;  // "⌫" is one character
    for (std::string_view m : MODIFIERS) {
        // Something has to follow the modifier: "Ctrl+" alone, at five characters, is not framed,
        // but "Ctrl+Z" is.
        if (part.starts_with(m) && part.size() > m.size()) return true;
    }
    return false;
}

}  // namespace shortcuts

namespace agents {

std::span<const Entry> tools() { return TOOLS; }
std::span<const Entry> window_tools() { return WINDOW_TOOLS; }
std::span<const Entry> modes() { return MODES; }
std::span<const std::string_view> connect_steps() { return CONNECT; }

}  // namespace agents

}  // namespace app::help
