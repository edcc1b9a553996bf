/*
 * Turns an Action into its name and debug text, decides when two path-carrying actions are equal,
 * and builds the About values, the contact link and the prompt for an agent. Names come from a
 * table indexed by the variant's position, so the table has to follow the order in which the
 * variants are declared. The debug text joins that name with what a visitor makes of the payload.
 * Style equality goes through one path comparison rather than comparing the stored text. Nothing
 * here changes shared state, so the functions can be called in any order.
 */
#include "app/commands/actions.hpp"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "diag/diag.hpp"
#include "file/file.hpp"
#include "i18n/catalog.hpp"
#include "i18n/i18n.hpp"
#include "settings/settings.hpp"
#include "util/text.hpp"
#include "window/icon.hpp"

namespace app::actions {

namespace {

// Declaration order of the variants.
constexpr std::array<std::string_view, COUNT> NAMES = {
    "Open",          "AddPaths",         "ClearRecent",    "Previous",     "Next",
    "SelectAll",     "RemoveSelected",   "NewVariant",     "CloneVariant", "ToggleList",
    "Save",          "Export",           "ShowInFinder",   "About",        "InstallCli",
    "CopyMcpPrompt", "Undo",             "Redo",           "CopySettings", "PasteSettings",
    "ResetAll",      "SelectStock",      "SelectOutput",   "ApplyStyle",   "NewStyle",
    "UpdateStyle",   "RevertStyle",      "RenameStyle",    "DuplicateStyle", "MoveStyle",
    "ApplyStyleAt",  "DeleteStyle",      "ShowStyleInFinder", "ImportStyles", "ImportStyleFiles",
    "ExportStyles",  "OpenStylesFolder", "ZoomFit",        "ZoomActual",   "ZoomIn",
    "ZoomOut",       "ToggleOriginal",   "ToggleSplit",    "TogglePanel",  "ToggleLoupe",
    "ToggleExportTab", "Focus",          "ResetSetting",   "TypeSetting",  "SetChoice",
    "Search",        "Tour",             "Help",           "ReportProblem", "ContactByEmail",
    "Settings",      "CheckForUpdates",
};

// The maker's addresses and the About panel's rights line: settings of the
// build, kept together here.
constexpr std::string_view MAKER_SITE = "https://kavrik.app";
constexpr std::string_view RIGHTS_YEAR = "2026";
constexpr std::string_view RIGHTS_AUTHOR = "Kavrik";
constexpr std::string_view RIGHTS_HOLDER = "the Kavrik developers";

// Identity is decided by file::same_path alone; the style equality operators below all rest on it.
bool same_style(const StyleId& a, const StyleId& b) { return file::same_path(a.path, b.path); }

// Bytes that are not valid UTF-8 are replaced before quoting, as a file name may hold any bytes.
// Different paths can therefore give the same debug text, so it must not be used to compare them.
std::string quoted_text(std::string_view text) { return settings::quoted_escaped(util::text::lossy_utf8(text)); }
std::string quoted_path(const fs::path& path) { return quoted_text(std::string_view(path.native())); }
std::string debug_of(const StyleId& id) { return fmt::format("StyleId({})", quoted_path(id.path)); }

// An empty list gives "[]", not an empty string, so debug() still prints brackets after the name
// of an action with no paths.
std::string debug_of(const std::vector<fs::path>& paths) {
    std::string out = "[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) out += ", ";
        out += quoted_path(paths[i]);
    }
    return out + "]";
}

// The payload's debug form; empty for variants without one.
struct PayloadDebug {
    std::string operator()(const AddPaths& a) const { return debug_of(a.paths); }
    std::string operator()(const SelectStock& a) const { return std::string(film::stock::debug_name(a.stock)); }
    std::string operator()(const SelectOutput& a) const { return std::string(film::params::debug_name(a.output)); }
    std::string operator()(const ApplyStyle& a) const { return debug_of(a.style); }
    std::string operator()(const RenameStyle& a) const { return debug_of(a.style); }
    std::string operator()(const DuplicateStyle& a) const { return debug_of(a.style); }
    std::string operator()(const MoveStyle& a) const { return fmt::format("{}, {}", debug_of(a.style), a.index); }
    std::string operator()(const ApplyStyleAt& a) const { return std::to_string(a.index); }
    std::string operator()(const DeleteStyle& a) const { return debug_of(a.style); }
    std::string operator()(const ShowStyleInFinder& a) const { return debug_of(a.style); }
    std::string operator()(const ImportStyleFiles& a) const { return debug_of(a.paths); }
    // The optional is spelled out, so an export without a chosen style reads as None and stays
    // distinct from one that names a style.
    std::string operator()(const ExportStyles& a) const {
        return a.style ? fmt::format("Some({})", debug_of(*a.style)) : std::string("None");
    }
    std::string operator()(const Focus& a) const { return quoted_text(a.key); }
    std::string operator()(const ResetSetting& a) const { return quoted_text(a.key); }
    std::string operator()(const TypeSetting& a) const { return fmt::format("{}, {}", quoted_text(a.key), quoted_text(a.text)); }
    std::string operator()(const SetChoice& a) const { return fmt::format("{}, {}", quoted_text(a.key), quoted_text(a.word)); }
    std::string operator()(const Help& a) const { return std::string(help::debug_name(a.tab)); }
    // Overload resolution prefers the exact overloads above, so this one takes the remaining
    // variants. A new variant with a payload compiles without its own overload, but is then
    // printed by name only.
    template <class Plain>
    std::string operator()(const Plain&) const {
        return {};
    }
};

// Compares against ASCII ranges instead of calling isalnum, so the result does not depend on the
// locale and bytes from 0x80 up are always escaped.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The prompt, line by line; {product} and {path} are filled in.
constexpr std::array<std::string_view, 22> PROMPT = {
    "Please set up the {product} MCP server so you can use it.",
    "",
    "{product} applies the colour and grain of real film stocks to developed photos (JPEG, TIFF, PNG, HEIC). Its "
    "MCP server runs locally over stdio, with no window and no credentials:",
    "",
    "  command: {path}",
    "  args:    [\"--mcp\"]",
    "  env:     none",
    "",
    "Register it with whatever MCP configuration mechanism your client uses, under the name \"kavrik\". If you "
    "are not sure how your client does that, ask me instead of guessing. The usual shape, in case it helps:",
    "",
    "  {",
    "    \"mcpServers\": {",
    "      \"kavrik\": { \"command\": \"{path}\", \"args\": [\"--mcp\"] }",
    "    }",
    "  }",
    "",
    "Rules:",
    "- Only touch your MCP configuration. Change nothing else on this machine.",
    "- If a \"kavrik\" entry already exists, update it in place; don't add a second one.",
    "- Don't run the server yourself to test it; your client starts it.",
    "",
    "When it is registered (the client may need a restart), call the `list_stocks` tool. If it returns the film "
    "stocks, you are done: tell me it works and which config file you changed. If not, tell me what failed and "
    "what you saw.",
};

}  // namespace

// Order and repeats count: the same paths in another order are not equal. The size check comes
// first because the loop indexes b by a's length.
bool same_paths(const std::vector<fs::path>& a, const std::vector<fs::path>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!file::same_path(a[i], b[i])) return false;
    return true;
}

bool ApplyStyle::operator==(const ApplyStyle& o) const { return same_style(style, o.style); }
bool RenameStyle::operator==(const RenameStyle& o) const { return same_style(style, o.style); }
bool DuplicateStyle::operator==(const DuplicateStyle& o) const { return same_style(style, o.style); }
// The target index is part of the equality, so moving one style to two different places makes two
// different actions.
bool MoveStyle::operator==(const MoveStyle& o) const { return same_style(style, o.style) && index == o.index; }
bool DeleteStyle::operator==(const DeleteStyle& o) const { return same_style(style, o.style); }
bool ShowStyleInFinder::operator==(const ShowStyleInFinder& o) const { return same_style(style, o.style); }
bool ExportStyles::operator==(const ExportStyles& o) const {
    if (style.has_value() != o.style.has_value()) return false;
    // Past the check above, both sides have a style or neither has. Two empty ones are equal, and
    // o.style is dereferenced only when it holds a value.
    return !style || same_style(*style, *o.style);
}

// The action must hold a value, since the index is used unchecked. The view points at a string
// literal, so it outlives the action.
std::string_view name(const Action& action) { return NAMES[action.index()]; }

// An empty payload text means the name stands alone: Undo gives "Undo", while ApplyStyleAt with
// index 3 gives "ApplyStyleAt(3)".
std::string debug(const Action& action) {
    std::string payload = std::visit(PayloadDebug{}, action);
    const bool carries = std::holds_alternative<ExportStyles>(action) || !payload.empty();
    if (!carries) return std::string(name(action));
    return fmt::format("{}({})", name(action), payload);
}

bool is_style_action(const Action& action) {
    // Default-constructed actions serve only to find the two ends of the range. Everything
    // declared between them counts as a style action, so a new one belongs inside that stretch,
    // and moving either end changes the answer for its neighbours.
    const std::size_t first = Action(ApplyStyle{}).index();
    const std::size_t last = Action(OpenStylesFolder{}).index();
    return action.index() >= first && action.index() <= last;
}

AboutValues about_values() {
    AboutValues about;
    about.name = std::string(i18n::catalog::PRODUCT);
    about.version = std::string(diag::VERSION);
    // The texts are looked up on each call, so values kept from an earlier call do not follow a
    // later change of language.
    about.rights = i18n::fill(i18n::text("menu.about_copyright"),
                              {{"year", RIGHTS_YEAR}, {"author", RIGHTS_AUTHOR}, {"holder", RIGHTS_HOLDER}});
    about.address = std::string(MAKER_SITE);
    about.credits = fmt::format("{}\n\n{}", i18n::text("menu.about_credits"),
                                i18n::fill(i18n::text("menu.about_trademarks"), {{"product", i18n::catalog::PRODUCT}}));
    about.icon = window::app_icon_png();
    return about;
}

// Works byte by byte, so one non-ASCII character becomes several escapes: "é" in UTF-8 is C3 A9
// and gives "%C3%A9". A space gives "%20", not "+".
std::string percent_encoded(std::string_view text) {
    std::string out;
    for (char ch : text) {
        // Plain char may be signed; without the cast, byte C3 would be formatted as a negative
        // number.
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c))
            out += ch;
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string contact_mailto() {
    const std::string subject = fmt::format("{} {}", i18n::catalog::PRODUCT, diag::VERSION);
    // Only the subject is encoded; the address goes in as it stands, so it must already be valid
    // in a mailto link.
    return fmt::format("mailto:{}?subject={}", i18n::catalog::CONTACT, percent_encoded(subject));
}

std::string mcp_prompt(const fs::path& executable) {
    // This has to come before the JSON step: with its default settings, dump() throws on a string
    // that is not valid UTF-8.
    const std::string path = util::text::lossy_utf8(executable.native());
    // Inside the JSON sample the path is a JSON string: a folder named with
    // a quote or a backslash must not break it.
    const std::string quoted = nlohmann::json(path).dump();
    // The sample line already has quotes around {path}, so the pair added by dump() is cut off and
    // only the escapes stay: /opt/a"b becomes /opt/a\"b.
    const std::string in_json = quoted.substr(1, quoted.size() - 2);
    std::string out;
    for (std::string_view line : PROMPT) {
        // The placeholder directly inside quotes marks the JSON line. The "command:" line has it
        // bare and gets the path unescaped, as a reader would type it. Rewording the prompt must
        // keep that difference.
        const bool json_line = line.find("\"{path}\"") != std::string_view::npos;
        out += i18n::fill(line, {{"product", i18n::catalog::PRODUCT}, {"path", json_line ? in_json : path}});
        out += '\n';
    }
    return out;
}

}  // namespace app::actions
