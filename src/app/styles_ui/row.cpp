// One row of the styles list: its marks, buttons, key cap, tag and tip, the
// click that applies it, the menu, the drag and the name edited in place.
#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/state.hpp"
#include "app/styles_ui/applied.hpp"
#include "app/styles_ui/icons.hpp"
#include "app/styles_ui/import.hpp"
#include "app/styles_ui/list.hpp"
#include "app/styles_ui/lookups.hpp"
#include "app/styles_ui/texts.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/dialog.hpp"
#include "app/widgets/icon.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/keycap.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"
#include "style/text.hpp"
#include "window/context.hpp"

namespace app::styles_ui {

namespace {

namespace a = actions;
namespace lib = style::library;
using window::Color32;
using window::Rect;
using window::Vec2;

// Lays out one list row top to bottom in a single pass: it looks the style up by path, claims the
// row's rectangle and input, then paints fill, buttons, key cap, name and tag over it. Clicks,
// keys and buttons carry nothing out themselves; they append actions to the caller's vector. The
// name field is the exception: it calls the library directly in the middle of drawing, so code
// after it must not rely on the entry read at the start. The rename draft, hovered path, drag and
// menu request live in StylesUi and carry over from frame to frame.
constexpr Color32 GREY_APPLIED{195, 195, 195, 255};
constexpr Color32 GREY_HOVERED{165, 165, 165, 255};
constexpr Color32 GREY{143, 143, 143, 255};
constexpr Color32 CAP_OUTLINE{72, 72, 72, 255};
constexpr float NAME_SIZE = 13.0f;
constexpr float TAG_SIZE = 11.0f;
constexpr float BUTTON_TEXT_SIZE = 11.5f;
constexpr float ROUNDING = 4.0f;
// Width kept free at the right for Update and Revert. The left edge of Revert lies 106 from the
// row's right edge, so 110 leaves 4 to spare; moving either button means changing this too.
constexpr float BUTTONS_ROOM = 110.0f;

ImVec2 im(Vec2 v) { return {v.x, v.y}; }

// A colour with all four channels scaled, as the toolkit packs it.
Color32 faded(Color32 c, float f) { return {c[0], c[1], c[2], std::uint8_t(std::lround(c[3] * std::clamp(f, 0.0f, 1.0f)))}; }

// The text goes in as a begin and end pointer because a string_view need not end in a zero byte.
// The zero-height dummy forces a minimum width, and lines wrap at 30 font sizes.
void tooltip(std::string_view text, float min_width = 0.0f) {
    ImGui::BeginTooltip();
    if (min_width > 0.0f) ImGui::Dummy({min_width, 0.0f});
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// One small button filling `rect`, named `name` for the accessibility
// record: true when clicked.
bool inline_button(window::Context& ctx, const char* id, const Rect& rect, std::string_view label, bool enabled,
                   std::string_view name) {
    // The button is placed absolutely, which moves the layout cursor; style_row puts the cursor
    // back under the row once everything is drawn.
    ImGui::SetCursorScreenPos(im(rect.min));
    ImGui::BeginDisabled(!enabled);
    ImGui::PushFont(ctx.fonts().get(window::PROPORTIONAL, BUTTON_TEXT_SIZE));
    // Small padding, so that the label keeps nearly all of the box: 72 by 16 of Update's 76 by 18.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {2.0f, 1.0f});
    // ImGui shows what stands before "##" and hashes the whole string into the id. An empty label
    // such as Revert's therefore still gives a usable id, and its spoken name has to come
    // separately in `name`.
    const std::string shown = std::string(label) + "##" + id;
    const bool clicked = ImGui::Button(shown.c_str(), im(rect.size()));
    ImGui::PopStyleVar();
    ImGui::PopFont();
    ImGui::EndDisabled();
    widgets::Response r;
    // Reads the id of the last item, so no other item may be submitted between the button and this
    // line.
    r.id = ImGui::GetItemID();
    r.rect = rect;
    r.enabled = enabled;
    widgets::access::node(ctx, r, window::Role::Button, name);
    return clicked;
}

// What the helpers of one row share for a single frame. `entry` refers into the library and may
// not outlive a change to it, while `path` is a copy of its own, which is why the menu, drawn
// after a possible rename, is given the path and not the entry.
struct Row {
    State& state;
    window::Context& ctx;
    const lib::Entry& entry;
    const fs::path path;
    std::size_t index;
    std::vector<a::Action>& actions;
};

// The name field of a row being renamed; the rename happens when it loses
// the keyboard (a name starting with "." keeps it), Escape cancels.
void inline_rename(Row& row, const Rect& rect, float left) {
    StylesUi& styles = row.state.styles;
    RenameDraft& draft = *styles.rename;
    ImGui::SetCursorScreenPos({left - 4.0f, rect.min.y});
    ImGui::PushFont(row.ctx.fonts().get(window::PROPORTIONAL, NAME_SIZE));
    // The vertical padding makes the field 2 shorter than the row whatever its height: at 29 it is
    // (29 - 13) / 2 - 1 = 7, and 13 + 2 * 7 = 27.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {3.0f, (rect.height() - NAME_SIZE) / 2.0f - 1.0f});
    const ImGuiID field = ImGui::GetID("style-rename");
    const bool active = ImGui::GetActiveID() == field;
    const bool escape = row.ctx.input().key_pressed(window::Key::Escape);
    // The first frame of the edit, or the focus given back: the field
    // takes the keyboard with its whole text selected.
    if (!active && !escape) ImGui::SetKeyboardFocusHere();
    // The field runs from 4 before the name's left edge to 4 before the row's right edge.
    name_field("##style-rename", draft.text, rect.max.x - 4.0f - (left - 4.0f), ImGuiInputTextFlags_AutoSelectAll);
    // Asks about the last item, so it has to come straight after the field and before the tooltip
    // below.
    const bool lost = ImGui::IsItemDeactivated();
    ImGui::PopStyleVar();
    ImGui::PopFont();

    // A trimmed copy, still usable after the draft is cleared below. An empty name counts as valid
    // here and later ends the edit without renaming.
    const std::string trimmed = style::text::trim(draft.text);
    const bool valid = trimmed.empty() || trimmed.front() != '.';
    if (!valid) tooltip(i18n::text("styles.name_dot"));
    if (!escape && !lost) return;
    if (!valid && !escape) return;  // the focus comes back next frame: a period cannot stay first

    // The draft is cleared before any outcome is decided, so cancelling, an unchanged name and a
    // failed rename all close the field. `draft` refers to the cleared value from here on and must
    // not be used.
    const RenameDraft taken = std::move(*styles.rename);
    styles.rename.reset();
    // Copied before the library call, because the error text still needs the old name afterwards.
    const std::string old = row.entry.style.name;
    if (escape || trimmed.empty() || trimmed == old) return;
    auto renamed = styles.library.rename(StyleId{taken.style}, trimmed);
    // The file's path changes with the name, so the session is told to swap the old path for the
    // new one.
    if (renamed) row.state.session.replace_style(taken.style, renamed->path);
    else error_because(row.state, i18n::fill(i18n::text("styles.error.rename"), {{"name", old}}), renamed.error().message());
    styles_changed(row.state);
}

// Opens the row's menu for a pending request or a right click, then draws it while it is open. A
// request for this row takes precedence, and the right click is not looked at while one stands.
void menu_of(Row& row, const Rect& rect, ImGuiID popup) {
    StylesUi& styles = row.state.styles;
    bool anchored = false;
    if (styles.menu_request && file::same_path(styles.menu_request->style, row.path)) {
        anchored = true;
        // `opened` makes the request open the popup once; without it a menu that was closed would
        // open again on the next frame. The first frame is skipped.
        if (!styles.menu_request->opened && row.ctx.frame_nr() > 0) {
            styles.menu_request->opened = true;
            ImGui::OpenPopupEx(popup);
        }
    } else if (ImGui::IsMouseHoveringRect(im(rect.min), im(rect.max)) && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
               ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup)) {
        // The hover test above allows for a blocking popup, so a right click on this row works
        // while another row's menu is open.
        ImGui::OpenPopupEx(popup);
    }
    // A requested menu has no pointer position to appear at, so it hangs from the row's lower left
    // corner.
    if (anchored) ImGui::SetNextWindowPos({rect.min.x, rect.max.y}, ImGuiCond_Appearing);
    // end_menu is paired with a begin_menu that returned true, so a closed menu leaves here.
    if (!begin_menu(popup)) return;
    row_menu(row.state, row.ctx, row.actions, row.index, row.path);
    end_menu();
}

}  // namespace

// Draws the style at `path` and reports its rectangle and whether it counts as hovered. `index` is
// its zero-based place in the list, used for the digit and the menu's moves.
RowOutcome style_row(State& state, window::Context& ctx, const fs::path& path, std::size_t index, bool can_drag,
                     std::vector<a::Action>& actions) {
    RowOutcome out;
    // An inside-out rectangle contains no point, so a row whose style is not in the library can
    // never be hit by a pointer test.
    out.rect = {{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
    StylesUi& styles = state.styles;
    const lib::Entry* found = styles::entry_at(styles.library, path);
    if (found == nullptr) return out;
    const lib::Entry& entry = *found;
    const theme::Palette& p = theme::PALETTE;
    const std::string name = entry.style.name;
    const std::string tag = styles::tag(entry.style);
    const std::vector<std::string> unknown = lib::unknown(entry.warnings);
    const bool newer = !unknown.empty();

    // The path scopes the ids below. All rows use the same "update", "revert" and "style-menu",
    // which would clash without it, and the ids stay with the style when the order changes. The
    // early return above comes before this push, so it needs no pop.
    ImGui::PushID(path.c_str());
    Row row{state, ctx, entry, path, index, actions};
    const Rect rect = widgets::allocate({widgets::available_width(), ROW_HEIGHT});
    const std::uint64_t id = widgets::id_of("style-row");
    // Input is read before anything is painted, because the fill and the greys depend on the hover
    // state.
    const widgets::Response r = widgets::interact(ctx, id, rect, widgets::Sense::ClickAndFocus);
    ImGui::SetItemAllowOverlap();  // the row's own buttons take their clicks
    // With no common style in the selection, no row is marked as applied.
    const std::optional<fs::path> common = state.session.common_style();
    const bool applied = common && file::same_path(*common, path);
    widgets::access::node(ctx, r, window::Role::Item, name).selected = applied;
    // A drag starts only while none is under way, so the first row held keeps it.
    if (can_drag && r.held && !styles.dragged && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) styles.dragged = path;
    if (styles.to_show && file::same_path(*styles.to_show, path)) ImGui::SetScrollHereY(0.5f);

    const std::optional<AppliedState> state_now = applied ? applied_state(state) : std::nullopt;
    const bool changed = applied && state_now && state_now->changed;
    const bool pointed = r.hovered || (styles.hovered && file::same_path(*styles.hovered, path));

    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // One unit wider than the row on each side, leaving room for the edges of the fill and
    // outline.
    painter.PushClipRect({rect.min.x - 1, rect.min.y - 1}, {rect.max.x + 1, rect.max.y + 1}, true);
    if (applied) {
        // An applied style whose photos have since been changed gets a paler fill, at 0.6 of the
        // usual opacity.
        painter.AddRectFilled(im(rect.min), im(rect.max), theme::packed(faded(p.selection_fill, changed ? 0.6f : 1.0f)),
                              ROUNDING);
    } else if (pointed) {
        painter.AddRectFilled(im(rect.min), im(rect.max), theme::packed(p.hovered_weak_fill), ROUNDING);
    }
    if (styles.just_imported && file::same_path(styles.just_imported->first, path)) {
        const double t = ctx.time();
        if (t >= styles.just_imported->second) {
            styles.just_imported.reset();
        } else {
            // Falls from 1 to 0 as the deadline nears: with a quarter of the time left the outline
            // has a quarter of its opacity.
            const float f = float((styles.just_imported->second - t) / JUST_IMPORTED_SECONDS);
            painter.AddRect({rect.min.x + 1, rect.min.y + 1}, {rect.max.x - 1, rect.max.y - 1},
                            theme::packed(faded(theme::accent_color(), f)), ROUNDING, ImDrawFlags_None, 1.5f);
            // The fade needs new frames even when no input arrives.
            ctx.request_repaint();
        }
    }
    painter.PopClipRect();

    const float cy = (rect.min.y + rect.max.y) / 2.0f;
    float reserved = 0.0f;
    if (changed) {
        reserved = BUTTONS_ROOM;
        const Rect update{{rect.max.x - 80, cy - 9}, {rect.max.x - 4, cy + 9}};
        // When the selected photos do not agree, there is no single set of settings to store, so
        // Update is disabled and its tip gives the reason.
        const bool agree = selection_agrees(state);
        if (inline_button(ctx, "update", update, i18n::text("styles.row.update"), agree, i18n::text("styles.row.update")))
            actions.push_back(a::UpdateStyle{});
        // ImGui reports a disabled item as not hovered unless asked this way, and the explanation
        // matters most when the button is disabled.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            tooltip(i18n::text(agree ? "styles.row.update_tip" : "styles.update_mixed"));
        const Rect revert{{rect.max.x - 106, cy - 9}, {rect.max.x - 84, cy + 9}};
        if (inline_button(ctx, "revert", revert, "", true, i18n::text("styles.row.revert")))
            actions.push_back(a::RevertStyle{});
        // The button was made with an empty label; its icon is painted over it. Painting adds no
        // item, so the hover test below still refers to the button.
        icon::paint(ctx, painter, icon::ARROW_U_UP_LEFT, Rect::from_center_size(revert.center(), {icons::SIZE, icons::SIZE}),
                    p.text);
        if (ImGui::IsItemHovered()) {
            std::string groups;
            for (style::Group g : applied_changes(state)) groups += (groups.empty() ? "" : ", ") + styles::label(g);
            tooltip(i18n::fill(i18n::text("styles.row.revert_tip"), {{"changes", style::text::lower(groups)}}));
        }
    }

    float left = rect.min.x + 6.0f;
    const bool renaming = styles.rename && file::same_path(styles.rename->style, path);
    const Color32 grey = applied ? GREY_APPLIED : pointed ? GREY_HOVERED : GREY;
    // Indexes 0 to 8 show the digits 1 to 9; later rows have no cap, and their names start further
    // left.
    if (index < 9 && widgets::keycap::VISIBLE && !renaming) {
        const std::string digit = std::to_string(index + 1);
        const widgets::text::Style cap = widgets::text::style(ctx.fonts(), window::PROPORTIONAL, widgets::keycap::TEXT_SIZE);
        const float w = widgets::keycap::box_width(widgets::text::measure(cap, digit).x);
        widgets::keycap::paint_key_lined(ctx, digit, grey, CAP_OUTLINE, left + w, cy);
        left += w + 6.0f;
    }
    const widgets::text::Style tag_style = widgets::text::style(ctx.fonts(), window::PROPORTIONAL, TAG_SIZE);
    // The tag gives way to the buttons, to the name field and to narrow lists.
    const bool tag_shown = !renaming && !changed && rect.width() >= TAG_FROM_WIDTH;
    const float tag_w = widgets::text::measure(tag_style, tag).x;
    const float tag_room = tag_shown ? tag_w + 8.0f : 0.0f;
    float right = rect.max.x - 6.0f;

    if (renaming) {
        inline_rename(row, rect, left);
    } else {
        const widgets::text::Style name_style = widgets::text::style(ctx.fonts(), window::PROPORTIONAL, NAME_SIZE);
        // What is left for the name. In an unchanged row from x 0 to 300 with no cap, a 40 wide
        // tag and the warning, it is 294 - 48 - 18 - 6 = 222: the name ends by 228, the icon
        // starts at 235.5 and the tag at 254.
        const float room = right - reserved - tag_room - (newer && !changed ? 18.0f : 0.0f) - left - (changed ? 12.0f : 0.0f);
        const std::string shown = truncated(name_style, name, room);
        widgets::text::paint(painter, name_style, {left, cy - 8.0f}, applied ? p.active_text : p.text, shown);
        if (changed) {
            const float w = widgets::text::measure(name_style, shown).x;
            // The dot covers 4 to 10 past the name's end, within the 12 taken off the room above.
            painter.AddCircleFilled({left + w + 7.0f, cy + 0.5f}, 3.0f, theme::packed(p.selection_fill), 12);
        } else {
            if (tag_shown) {
                widgets::text::paint(painter, tag_style, {right - tag_w, cy - TAG_SIZE / 2.0f - 1.0f}, grey, tag);
                // Moves the edge left, so the warning icon sits beside the tag, or at the row's
                // end when there is none.
                right -= tag_w;
            }
            if (newer) {
                icon::paint(ctx, painter, icon::WARNING, Rect::from_center_size({right - 12.0f, cy}, {13.0f, 13.0f}),
                            WARNING);
            }
        }
        if (r.hovered && !ImGui::IsAnyItemActive()) tooltip(row_tip(state, path, newer, unknown), 320.0f);
        bool activated = r.clicked;
        if (r.focused && !ImGui::GetIO().WantTextInput) {
            // The keys are consumed, so nothing later in the frame acts on them again. After a
            // click the short circuit leaves them alone.
            activated = activated || ctx.input_mut().consume_key({}, window::Key::Enter) ||
                        ctx.input_mut().consume_key({}, window::Key::Space);
        }
        // Apply goes in before rename, so a frame that yields both has them in that order.
        if (activated) actions.push_back(a::ApplyStyle{StyleId{path}});
        if (r.double_clicked) actions.push_back(a::RenameStyle{StyleId{path}});
    }
    menu_of(row, rect, ImGui::GetID("style-menu"));
    // The buttons and the name field moved the cursor; without this the next row would start from
    // wherever they left it.
    ImGui::SetCursorScreenPos({rect.min.x, rect.max.y});
    ImGui::Dummy({0.0f, ROW_GAP});
    ImGui::PopID();

    out.rect = rect;
    // A row being renamed, or any row during a drag, does not report a hover, so it starts no
    // preview.
    out.hovered = r.hovered && !renaming && !styles.dragged;
    return out;
}

// Joins the style's notes, its recipe against the settings that would be saved now, and the
// settings this program does not know, with blank lines between. A path the library does not list
// gives an empty text.
std::string row_tip(const State& state, const fs::path& path, bool newer, const std::vector<std::string>& unknown) {
    const lib::Entry* entry = styles::entry_at(state.styles.library, path);
    if (entry == nullptr) return {};
    std::string text;
    if (!entry->style.notes.empty()) text = entry->style.notes + "\n\n";
    text += styles::recipe(entry->style, settings_being_saved(state));
    if (newer) {
        std::string names;
        for (const std::string& u : unknown) names += (names.empty() ? "" : ", ") + u;
        text += "\n\n" + i18n::fill(i18n::text("styles.row.newer_tip"), {{"settings", names}});
    }
    return text;
}

}  // namespace app::styles_ui
