/*
 * Holds the table of menu commands and reads their shortcut texts in two ways: as a label to show
 * and as a key chord to match. Both readings take the text apart with split(), then treat the key
 * separately, so a key name added to the table has to be known to key_named() and look right in
 * accelerator_text(). Lookups go through find(), which builds the table anew and compares whole
 * actions, payload included. Mistakes in the table's texts end the program with a message instead
 * of leaving a shortcut dead.
 */
#include "app/commands/command_table.hpp"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

#include "i18n/i18n.hpp"

namespace app::commands {

namespace {

namespace a = actions;
using window::Key;

// The kind chosen here decides how a row behaves. Accelerator and KeyAccelerator give a chord();
// Plain and Shown give none and are written into the menu text instead.
Shortcut none() { return {NoShortcut{}}; }
Shortcut accel(std::string_view text) { return {Accelerator{text}}; }
Shortcut key_accel(std::string_view text) { return {KeyAccelerator{text}}; }
Shortcut plain(Key key) { return {Plain{key}}; }
Shortcut shown(std::string_view text) { return {Shown{text}}; }

// The symbol of a plain key; the key's name for the others.
std::string plain_text(Key key) {
    switch (key) {
        case Key::ArrowDown: return "⏷";
        case Key::ArrowLeft: return "⏴";
        case Key::ArrowRight: return "⏵";
        case Key::ArrowUp: return "⏶";
        case Key::Comma: return ",";
        case Key::Backslash: return "\\";
        case Key::Slash: return "/";
        case Key::OpenBracket: return "[";
        case Key::CloseBracket: return "]";
        case Key::Backtick: return "`";
        // The minus sign, not the ASCII hyphen, as in accelerator_text().
        case Key::Minus: return "−";
        case Key::Period: return ".";
        case Key::Plus: return "+";
        case Key::Equals: return "=";
        case Key::Semicolon: return ";";
        case Key::Escape: return "Escape";
        default: return std::string(window::key_name(key));
    }
}

// The views point into the text given to split(), so that text must outlive them.
struct Pieces {
    std::vector<std::string_view> modifiers;
    std::string_view key;
};

// "A+B+K" into modifiers and the key; "CmdOrCtrl++" has the key "+".
Pieces split(std::string_view text) {
    Pieces out;
    std::string_view rest = text;
    // A final "++" means that the key itself is "+". For "CmdOrCtrl++" one "+" is cut off, the
    // loop below reads "CmdOrCtrl" from "CmdOrCtrl+", and that part stays as the modifier.
    if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "++") {
        out.key = "+";
        rest.remove_suffix(1);
    }
    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        const std::size_t plus = rest.find('+');
        parts.push_back(rest.substr(0, plus));
        // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
        // loop would not end.
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    if (out.key.empty()) {
        if (!parts.empty()) {
            out.key = parts.back();
            parts.pop_back();
        }
    } else if (!parts.empty() && parts.back().empty()) {
        // The text "++" alone leaves one empty part, which would otherwise count as a modifier and
        // make parse_accelerator() refuse the text.
        parts.pop_back();
    }
    out.modifiers = std::move(parts);
    return out;
}

bool has(const Pieces& p, std::string_view word) {
    for (std::string_view m : p.modifiers)
        if (m == word) return true;
    return false;
}

// Writes the modifiers in the fixed order Shift, Ctrl, Alt, whatever their order in the text:
// "Shift+CmdOrCtrl+E" becomes "Shift+Ctrl+E". A modifier it doesn't know is left out of the label,
// whereas parse_accelerator() refuses the whole text.
std::string accelerator_text(std::string_view text) {
    const Pieces p = split(text);
    if (p.key.empty()) {
        std::fprintf(stderr, "kavrik: an accelerator names a key (%.*s)\n", int(text.size()), text.data());
        std::abort();
    }
    bool shift = has(p, "Shift");
    const bool ctrl = has(p, "Ctrl") || has(p, "CmdOrCtrl");
    const bool alt = has(p, "Alt");
    std::string_view key = p.key;
    if (p.key == "-" || p.key == "Minus") {
        key = "−";
    } else if (p.key == "Comma") {
        key = ",";
    } else if (p.key == "Equal") {
        key = "+";
    } else if (p.key == "Slash") {
        // The label names the character typed, so Shift is absorbed into "?" and must not be
        // written again: "Shift+CmdOrCtrl+Slash" shows as "Ctrl+?".
        key = shift ? "?" : "/";
        shift = false;
    }
    std::string out;
    if (shift) out += "Shift+";
    if (ctrl) out += "Ctrl+";
    if (alt) out += "Alt+";
    out.append(key);
    return out;
}

// A key named in an accelerator text: by position ("O", "Comma", "F7") or
// by the character it types ("+", "-").
std::optional<Key> key_named(std::string_view name) {
    if (name.size() == 1) {
        // window::key_of_char() has the first say; the switch is for signs it gives no key for.
        if (Key k = window::key_of_char(name[0]); k != Key::None) return k;
        switch (name[0]) {
            case '+': return Key::Plus;
            case '-': return Key::Minus;
            case '=': return Key::Equals;
            case ',': return Key::Comma;
            case '.': return Key::Period;
            case '/': return Key::Slash;
            default: return std::nullopt;
        }
    }
    if (name == "Comma") return Key::Comma;
    if (name == "Slash") return Key::Slash;
    if (name == "Minus") return Key::Minus;
    if (name == "Equal") return Key::Equals;
    if (name == "Period") return Key::Period;
    // "F7" gives n = 7 and so the key six places after F1, which relies on F1 to F12 standing in
    // sequence in Key. "F0" and "F13" are out of range and give no key. A lone "F" has been dealt
    // with above as a single character.
    if (name.size() >= 2 && name[0] == 'F') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 12) return Key(std::size_t(Key::F1) + std::size_t(n - 1));
    }
    return std::nullopt;
}

}  // namespace

// Empty only for NoShortcut. The visitor has one overload for each kind, so a new kind doesn't
// compile until it gets its own.
std::optional<std::string> Shortcut::shown() const {
    struct Visit {
        std::optional<std::string> operator()(const NoShortcut&) const { return std::nullopt; }
        std::optional<std::string> operator()(const Shown& s) const { return std::string(s.text); }
        std::optional<std::string> operator()(const Plain& s) const { return plain_text(s.key); }
        std::optional<std::string> operator()(const Accelerator& s) const { return accelerator_text(s.text); }
        std::optional<std::string> operator()(const KeyAccelerator& s) const { return accelerator_text(s.text); }
    };
    return std::visit(Visit{}, kind);
}

// Gives nothing when the key is missing or unknown, or when any modifier is unknown, so a misspelt
// modifier can't yield a chord with fewer keys. "Shift+CmdOrCtrl+Slash" gives shift, ctrl and
// Key::Slash; unlike in the label, Shift stays. by_character is passed on unchanged in the chord.
std::optional<KeyChord> parse_accelerator(std::string_view text, bool by_character) {
    const Pieces p = split(text);
    if (p.key.empty()) return std::nullopt;
    KeyChord chord;
    for (std::string_view m : p.modifiers) {
        if (m == "CmdOrCtrl" || m == "Ctrl")
            chord.modifiers.ctrl = true;
        else if (m == "Shift")
            chord.modifiers.shift = true;
        else if (m == "Alt")
            chord.modifiers.alt = true;
        else
            return std::nullopt;
    }
    const std::optional<Key> key = key_named(p.key);
    if (!key) return std::nullopt;
    chord.key = *key;
    chord.by_character = by_character;
    return chord;
}

std::string Command::menu_text() const {
    std::string text(i18n::text(text_key));
    // These are the two kinds for which chord() gives nothing. Their shortcut follows the label
    // after two spaces, and shown() has a value for both, so the empty fallback is not reached.
    const bool beside = std::holds_alternative<Plain>(shortcut.kind) || std::holds_alternative<Shown>(shortcut.kind);
    if (!beside) return text;
    return fmt::format("{}  {}", text, shortcut.shown().value_or(""));
}

// Rows without an accelerator give an empty result, which is normal. An accelerator that can't be
// parsed is a mistake in the table and aborts, naming the action.
std::optional<KeyChord> Command::chord() const {
    std::optional<KeyChord> chord;
    if (const auto* a = std::get_if<Accelerator>(&shortcut.kind)) chord = parse_accelerator(a->text, false);
    else if (const auto* k = std::get_if<KeyAccelerator>(&shortcut.kind)) chord = parse_accelerator(k->text, true);
    else return std::nullopt;
    if (!chord) {
        std::fprintf(stderr, "kavrik: valid accelerator (%s)\n", actions::debug(action).c_str());
        std::abort();
    }
    return chord;
}

// Each row gives the action, its shortcut, the text key of its label and the text key of its menu;
// rows of one menu stand together. An action may appear several times with different payloads, as
// Help does for its five tabs. Actions whose payload is picked elsewhere, such as SelectStock,
// have no row.
std::vector<Command> all() {
    using a::HelpTab;
    return {
        {a::About{}, none(), "menu.about", "menu.app"},
        {a::CheckForUpdates{}, none(), "menu.check_updates", "menu.app"},
        {a::Settings{}, accel("CmdOrCtrl+Comma"), "menu.settings", "menu.app"},
        {a::InstallCli{}, none(), "menu.install_cli", "menu.app"},
        {a::CopyMcpPrompt{}, none(), "menu.copy_mcp_prompt", "menu.app"},
        {a::Open{}, accel("CmdOrCtrl+O"), "menu.open", "menu.file"},
        {a::ClearRecent{}, none(), "menu.clear_recent", "menu.file"},
        {a::Previous{}, plain(Key::H), "menu.previous", "menu.file"},
        {a::Next{}, plain(Key::J), "menu.next", "menu.file"},
        // Handled by the frame (Ctrl+A); shown with the Linux name.
        {a::SelectAll{}, shown("Ctrl+A"), "menu.select_all", "menu.file"},
        {a::RemoveSelected{}, shown("⌫"), "menu.remove_from_list", "menu.file"},
        {a::NewVariant{}, accel("F7"), "menu.new_variant", "menu.file"},
        {a::CloneVariant{}, accel("F8"), "menu.clone_variant", "menu.file"},
        {a::Save{}, accel("CmdOrCtrl+S"), "menu.save", "menu.file"},
        {a::Export{}, accel("Shift+CmdOrCtrl+E"), "menu.export", "menu.file"},
        {a::ShowInFinder{}, none(), "menu.show_in_finder", "menu.file"},
        {a::Undo{}, accel("CmdOrCtrl+Z"), "menu.undo", "menu.edit"},
        {a::Redo{}, accel("Shift+CmdOrCtrl+Z"), "menu.redo", "menu.edit"},
        {a::CopySettings{}, accel("Shift+CmdOrCtrl+C"), "menu.copy_settings", "menu.edit"},
        {a::PasteSettings{}, accel("Shift+CmdOrCtrl+V"), "menu.paste_settings", "menu.edit"},
        {a::ResetAll{}, plain(Key::R), "menu.reset_all", "menu.edit"},
        {a::NewStyle{}, accel("Shift+CmdOrCtrl+N"), "menu.new_style", "menu.styles"},
        {a::UpdateStyle{}, none(), "menu.update_style", "menu.styles"},
        {a::RevertStyle{}, none(), "menu.revert_style", "menu.styles"},
        {a::ImportStyles{}, none(), "menu.import_styles", "menu.styles"},
        {a::ExportStyles{}, none(), "menu.export_styles", "menu.styles"},
        {a::OpenStylesFolder{}, none(), "menu.open_styles_folder", "menu.styles"},
        {a::ZoomFit{}, none(), "menu.zoom_fit", "menu.view"},
        {a::ZoomActual{}, none(), "menu.zoom_actual", "menu.view"},
        {a::ZoomIn{}, key_accel("CmdOrCtrl++"), "menu.zoom_in", "menu.view"},
        {a::ZoomOut{}, key_accel("CmdOrCtrl+-"), "menu.zoom_out", "menu.view"},
        {a::ToggleOriginal{}, none(), "menu.show_original", "menu.view"},
        {a::ToggleSplit{}, plain(Key::Y), "menu.split", "menu.view"},
        {a::TogglePanel{}, plain(Key::D), "menu.toggle_panel", "menu.view"},
        {a::ToggleLoupe{}, plain(Key::L), "menu.toggle_loupe", "menu.view"},
        {a::ToggleList{}, plain(Key::B), "menu.toggle_list", "menu.view"},
        {a::Search{}, plain(Key::K), "menu.search", "menu.view"},
        {a::Tour{}, none(), "menu.tour", "menu.help"},
        {a::Help{HelpTab::Start}, accel("Shift+CmdOrCtrl+Slash"), "menu.start_guide", "menu.help"},
        {a::Help{HelpTab::Glossary}, none(), "menu.glossary", "menu.help"},
        {a::Help{HelpTab::Films}, none(), "menu.film_guide", "menu.help"},
        {a::Help{HelpTab::Shortcuts}, none(), "menu.shortcuts", "menu.help"},
        {a::Help{HelpTab::Agents}, none(), "menu.agents", "menu.help"},
        {a::ReportProblem{}, none(), "menu.report", "menu.help"},
        {a::ContactByEmail{}, none(), "menu.contact", "menu.help"},
    };
}

std::optional<Command> find(const Action& action) {
    // Payloads count in the comparison: Help{HelpTab::Films} finds the film guide's row, and
    // ExportStyles with a style set finds none, since the table holds it without one. Moving the
    // row out is fine because the table is a temporary of this call.
    for (Command& row : all())
        if (row.action == action) return std::move(row);
    return std::nullopt;
}

// For actions that must have a row; a caller that can't be sure of one uses find(), because a
// missing row aborts here.
Command of(const Action& action) {
    if (std::optional<Command> row = find(action)) return std::move(*row);
    std::fprintf(stderr, "kavrik: %s is an order of the menu bar, so it is in commands::all\n",
                 actions::debug(action).c_str());
    std::abort();
}

}  // namespace app::commands
