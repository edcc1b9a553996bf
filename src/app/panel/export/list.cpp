/*
 * Shows the stored presets as rows and turns clicks on them and on the header into at most one
 * PresetAction a frame, which carry_out applies once the rows are drawn. Renaming differs: its
 * field calls end_rename while the rows are still being drawn, so presets_section walks a copy of
 * the list. Deleting takes two steps: carry_out only notes the name in ui.deleting, then
 * ask_delete shows the alert and confirm_delete removes the preset. Presets are referred to by
 * name, in the actions as in the stored selection, so a rename has to carry the selection along.
 */
#include "app/panel/export/list.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/document/persisted.hpp"
#include "app/widgets/icon.hpp"
#include "app/document/presets.hpp"
#include "app/panel/export/texts.hpp"
#include "app/panel/export/tooltip.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/alert.hpp"
#include "app/widgets/help_tip.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/section.hpp"
#include "app/widgets/section_header.hpp"
#include "app/widgets/text.hpp"
#include "app/widgets/tick_box.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"
// After the widgets: its window part names a namespace of its own.
#include "app/shell/state.hpp"

namespace app::export_tab::list {

namespace {

using ::window::Color32;
using ::window::Rect;
using ::window::Vec2;

constexpr float ROW_HEIGHT = 22.0f;
constexpr float ROW_ROUNDING = 4.0f;
constexpr float NAME_LEFT = 28.0f;
constexpr float SUMMARY_ROOM = 250.0f;  // rows narrower than this show no summary
constexpr float NAME_SIZE = 13.0f;
constexpr float SUMMARY_SIZE = 11.0f;
constexpr float HEADER_ICON = 14.0f;
constexpr float MENU_WIDTH = 160.0f;
constexpr Color32 WARNING{255, 143, 0, 255};

// Puts the factory presets in place when no list is stored yet, so even a caller that only reads
// may change persisted. A list that exists but is empty stays empty.
std::vector<Preset>& stored(persisted::Persisted& persisted) {
    if (!persisted.export_presets) persisted.export_presets = presets::factory();
    return *persisted.export_presets;
}

// The index must lie inside the list; it is not checked here. A preset with a long side copies it
// into ui.long_side, while one without leaves the earlier value there.
void select_at(persisted::Persisted& persisted, ExportUi& ui, std::size_t index) {
    const Preset& p = stored(persisted)[index];
    if (p.options.long_side) ui.long_side = *p.options.long_side;
    persisted.export_preset = p.name;
}

std::string text(std::string_view key, std::string_view name) {
    return i18n::fill(i18n::text(key), {{"name", name}});
}

// A frameless button showing one icon in the text colour; `label` is its
// name for the accessibility tree.
widgets::Response icon_button(::window::Context& ctx, std::string_view glyph, std::string_view id,
                              std::string_view label) {
    // The rectangle is 18 points wide for a 14-point icon, so 2 points on either side of it still
    // take the click.
    const Rect r = widgets::allocate({HEADER_ICON + 4.0f, widgets::interact_height()});
    const widgets::Response out = widgets::interact(ctx, widgets::id_of(id), r, widgets::Sense::Click);
    widgets::access::node(ctx, out, ::window::Role::Button, label);
    if (out.hovered) ctx.set_cursor(::window::Cursor::PointingHand);
    icon::paint(ctx, *ImGui::GetWindowDrawList(), glyph, Rect::from_center_size(r.center(), {HEADER_ICON, HEADER_ICON}),
                theme::PALETTE.text);
    return out;
}

// The header's plus and minus buttons, left to right in the header's
// trailing part (so the minus button ends the row).
void header_buttons(::window::Context& ctx, bool only_one, const std::string& selected,
                    std::optional<PresetAction>& action) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2.0f, 0.0f});
    const widgets::Response plus = icon_button(ctx, icon::PLUS, "export-new", i18n::text("export_tab.new"));
    if (plus.hovered) tooltip(i18n::text("export_tab.new_tip"));
    if (plus.clicked) action = ask::New{};
    ImGui::SameLine();
    ImGui::BeginDisabled(only_one);
    const widgets::Response minus = icon_button(ctx, icon::MINUS, "export-delete", i18n::text("export_tab.delete"));
    ImGui::EndDisabled();
    if (only_one) {
        // The reason why the last preset cannot be deleted comes from a second, hover-only area
        // over the same rectangle. It is made after EndDisabled, so the disabled state does not
        // cover it.
        const widgets::Response off =
            widgets::interact(ctx, widgets::id_of("export-delete-off"), minus.rect, widgets::Sense::Hover);
        if (off.hovered) tooltip(i18n::text("export_tab.delete_last"));
    } else {
        if (minus.hovered) tooltip(text("export_tab.delete_tip", selected));
        if (minus.clicked) action = ask::Delete{selected};
    }
    ImGui::PopStyleVar();
}

// The rename field over the row from 24 points in, in place of the name.
void rename_field(::window::Context& ctx, State& state, const Rect& row) {
    // ui.rename must hold a value: preset_row calls this only for the row whose preset it names.
    ExportUi& ui = state.panel.export_ui;
    const std::vector<Preset>& list = stored(state.persisted);
    const bool taken = presets::is_taken(list, ui.rename->name, ui.rename->text);
    const widgets::text::Style look = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, NAME_SIZE);
    // Read before the field runs, because InputText gives up its activity on Escape by itself. The
    // test at the end then sees the loss together with the key and cancels instead of committing.
    const bool escape = ctx.input().key_pressed(::window::Key::Escape);
    const ImGuiID id = ImGui::GetID("export-preset-rename");
    ImGuiContext& g = *GImGui;
    if (g.ActiveId != id && g.ActiveIdPreviousFrame != id && !escape) ImGui::SetKeyboardFocusHere();

    const Vec2 at{row.min.x + 24.0f, row.min.y};
    ImGui::SetCursorScreenPos({at.x, at.y});
    if (look.font) ImGui::PushFont(look.font);
    // The padding stretches the field to the row's height: text 13 points high in a 22-point row
    // gets (22 − 13) ÷ 2 = 4.5 above and below. The font size is that of the font just pushed, so
    // this has to follow the push.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        {ImGui::GetStyle().FramePadding.x, std::max(0.0f, (row.height() - ImGui::GetFontSize()) / 2.0f)});
    // taken comes from the text as it was before this frame's typing and is not worked out again,
    // so this push and the pop below agree even when the typing changes the answer.
    if (taken) ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(WARNING));
    ImGui::SetNextItemWidth(std::max(1.0f, row.max.x - at.x));
    ImGui::InputText("##export-preset-rename", &ui.rename->text, ImGuiInputTextFlags_AutoSelectAll);
    const bool lost = ImGui::IsItemDeactivated();
    const bool active = ImGui::IsItemActive();
    if (taken) ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (look.font) ImGui::PopFont();
    if (taken) {
        ImGui::SetNextWindowPos({at.x, row.max.y + 2.0f});
        tooltip(text("export_tab.name_taken", presets::clean_name(ui.rename->text)));
    }
    // Losing the activity commits, unless Escape was pressed. When the commit is refused because
    // the name is taken, the focus goes back to the field just drawn, which is what −1 stands for.
    if (lost || (active && escape)) {
        if (!end_rename(state.persisted, ui, escape ? RenameEnd::Cancel : RenameEnd::Commit))
            ImGui::SetKeyboardFocusHere(-1);
        ctx.request_repaint();
    }
}

// One row; what it asked for, if anything.
std::optional<PresetAction> preset_row(::window::Context& ctx, State& state, const Preset& preset, bool selected,
                                       bool only_one, const std::optional<std::string>& clash) {
    std::optional<PresetAction> action;
    const theme::Palette& pal = theme::PALETTE;
    const Rect row = widgets::allocate({widgets::available_width(), ROW_HEIGHT});
    const float cy = row.center().y;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // The preset's name scopes the ids below, so the rows can share the popup name "preset-menu"
    // without sharing one popup.
    ImGui::PushID(preset.name.data(), preset.name.data() + preset.name.size());
    // Where the next row starts. The widgets placed over this row move the cursor, so it is put
    // back here at the end.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    // The row senses the pointer last, so the tick box, the warning and the
    // rename field over it take their own clicks; its fill goes under them.
    painter.ChannelsSplit(2);
    painter.ChannelsSetCurrent(1);

    // The tick box works on a copy; the stored preset changes only when the action is carried out.
    bool ticked = preset.ticked;
    const std::string tick_tip = text("export_tab.tick_tip", preset.name);
    const widgets::Response tick = tick_box::tick_box(ctx, ticked, tick_tip, selected, {row.min.x + 6.0f, cy});
    if (tick.hovered) tooltip(tick_tip);
    if (tick.changed) action = ask::Tick{preset.name, ticked};

    const ExportUi& ui = state.panel.export_ui;
    // Kept as a value because rename_field can end the rename and clear ui.rename during this
    // call. The row then still leaves out its name for the rest of the frame.
    const bool renaming = ui.rename && ui.rename->name == preset.name;
    // The free edge, moved left as the warning and the summary take their room. In a row from 0 to
    // 300 it starts at 294; a warning centred at 287 begins at 280.5 and moves it to 274.5.
    float right = row.max.x - 6.0f;
    std::optional<Rect> warning;
    if (renaming) {
        rename_field(ctx, state, row);
    } else if (clash) {
        warning = Rect::from_center_size({row.max.x - 13.0f, cy}, {13.0f, 13.0f});
        ImGui::PushID("same-file");
        const widgets::Response hover = widgets::interact(ctx, widgets::id_of(preset.name), *warning, widgets::Sense::Hover);
        ImGui::PopID();
        if (hover.hovered) tooltip(text("export_tab.same_file_row", *clash));
        right = warning->min.x - 6.0f;
    }

    const widgets::Response r = widgets::interact(ctx, widgets::id_of("row"), row, widgets::Sense::ClickAndFocus);
    widgets::access::node(ctx, r, ::window::Role::Item, preset.name).selected = selected;
    // While the rename field covers the row, its name, summary and warning are not painted, and
    // clicks on the row neither select nor rename.
    if (!renaming) {
        if (warning) icon::paint(ctx, painter, icon::WARNING, *warning, WARNING);
        if (row.width() >= SUMMARY_ROOM) {
            const widgets::text::Style small = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, SUMMARY_SIZE);
            const std::string summary = short_summary(preset.options);
            const Vec2 size = widgets::text::measure(small, summary);
            const std::uint8_t grey = selected ? 195 : r.hovered ? 165 : 143;
            widgets::text::paint(painter, small, {right - size.x, cy - size.y / 2.0f}, {grey, grey, grey, 255}, summary);
            right -= size.x + 8.0f;
        }
        const widgets::text::Style look = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, NAME_SIZE);
        // The name gets what is left. In a row from 0 to 300 without a warning, a summary 100 wide
        // moves the edge from 294 to 186, leaving 186 − 28 = 158 points. A row too narrow gives 0
        // instead of a negative width.
        const std::string name = widgets::text::elided(look, preset.name, std::max(0.0f, right - (row.min.x + NAME_LEFT)));
        const Vec2 size = widgets::text::measure(look, name);
        widgets::text::paint(painter, look, {row.min.x + NAME_LEFT, cy - size.y / 2.0f},
                             selected ? pal.strong_text : pal.text, name);
        // The double click is tested first, so a frame that reports both starts a rename and does
        // not merely select.
        if (r.double_clicked) action = ask::Rename{preset.name};
        else if (r.clicked) action = ask::Select{preset.name};
    }

    // Hovering is known only after the row's own interact call, so the fill is chosen last and
    // goes into the lower channel.
    painter.ChannelsSetCurrent(0);
    if (selected) painter.AddRectFilled({row.min.x, row.min.y}, {row.max.x, row.max.y}, theme::packed(pal.selection_fill), ROW_ROUNDING);
    else if (r.hovered) painter.AddRectFilled({row.min.x, row.min.y}, {row.max.x, row.max.y}, theme::packed(pal.hovered_fill), ROW_ROUNDING);
    painter.ChannelsMerge();

    // The right click does not select the row. The menu's actions carry this row's name, so they
    // apply to it even when another preset is selected.
    if (r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("preset-menu");
    ImGui::SetNextWindowSizeConstraints({MENU_WIDTH, 0.0f}, {FLT_MAX, FLT_MAX});
    if (ImGui::BeginPopup("preset-menu")) {
        // Selectable needs text that ends in a zero, hence the std::string around the translated
        // text.
        if (ImGui::Selectable(std::string(i18n::text("export_tab.rename")).c_str())) action = ask::Rename{preset.name};
        if (ImGui::Selectable(std::string(i18n::text("export_tab.delete")).c_str(), false,
                              only_one ? ImGuiSelectableFlags_Disabled : 0)) {
            action = ask::Delete{preset.name};
        }
        if (only_one && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) tooltip(i18n::text("export_tab.delete_last"));
        ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::SetCursorScreenPos(after);
    return action;
}

}  // namespace

// A name that is not in the list leaves the selection as it was.
void select_preset(persisted::Persisted& persisted, ExportUi& ui, std::string_view name) {
    if (const auto at = position(stored(persisted), name)) select_at(persisted, ui, *at);
}

void carry_out(persisted::Persisted& persisted, ExportUi& ui, const PresetAction& action) {
    std::vector<Preset>& list = stored(persisted);
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, ask::Select>) {
                select_preset(persisted, ui, a.name);
            } else if constexpr (std::is_same_v<A, ask::Tick>) {
                // Sets the value the tick box reported instead of flipping the stored one, so
                // applying the same action twice does no harm. A name not in the list is ignored.
                const auto it = std::find_if(list.begin(), list.end(), [&](const Preset& p) { return p.name == a.name; });
                if (it != list.end()) it->ticked = a.value;
            } else if constexpr (std::is_same_v<A, ask::New>) {
                // A copy, taken before save changes the list. The new preset starts with the
                // selected one's options, is selected itself and opens for renaming at once.
                const auto options = persisted.selected_preset().options;
                if (auto saved = presets::save(list, new_name(list), options)) {
                    select_preset(persisted, ui, *saved);
                    ui.rename = Rename{*saved, *saved};
                }
            } else if constexpr (std::is_same_v<A, ask::Rename>) {
                // The first value is the name the preset still has, by which it is found; the
                // second is the text being edited. They start out equal.
                ui.rename = Rename{a.name, a.name};
            } else if constexpr (std::is_same_v<A, ask::Delete>) {
                ui.deleting = a.name;
            }
        },
        action);
}

void confirm_delete(persisted::Persisted& persisted, ExportUi& ui) {
    // Takes the name and clears it in one step, so a second call finds nothing to delete.
    const std::optional<std::string> name = std::exchange(ui.deleting, std::nullopt);
    if (!name) return;
    std::vector<Preset>& list = stored(persisted);
    const auto at = index_of(list, *name);
    // When the name is not found or delete_ refuses, the selection and an open rename stay as they
    // were.
    if (!at || !presets::delete_(list, *at)) return;
    // A rename still open on the deleted preset would refer to a name that no longer exists.
    if (ui.rename && ui.rename->name == *name) ui.rename.reset();
    // The preset that moved into the gap is selected: deleting index 1 of 3 selects the new index
    // 1, while deleting index 2 leaves two, and min(2, 1) takes the last. This needs at least one
    // preset left, and it happens even when another one was selected before.
    select_at(persisted, ui, std::min(*at, list.size() - 1));
}

// Returns true when no rename is open any more, and false when the new name is taken; the field
// then stays open with its text.
bool end_rename(persisted::Persisted& persisted, ExportUi& ui, RenameEnd end) {
    if (!ui.rename) return true;
    // A copy, because ui.rename is cleared before the old name and the text are used.
    const Rename r = *ui.rename;
    if (end == RenameEnd::Cancel) {
        ui.rename.reset();
        return true;
    }
    std::vector<Preset>& list = stored(persisted);
    if (presets::is_taken(list, r.name, r.text)) return false;
    ui.rename.reset();
    const auto renamed = presets::rename(list, r.name, r.text);
    // The selection is stored as a name, so it has to follow the rename. It takes the name that
    // rename returned, which need not be the text as typed.
    if (renamed && persisted.export_preset == r.name) persisted.export_preset = *renamed;
    return true;
}

void ask_delete(::window::Context& ctx, State& state) {
    ExportUi& ui = state.panel.export_ui;
    if (!ui.deleting) return;
    const dialog::Buttons buttons{
        {dialog::ButtonRole::Default, std::string(i18n::text("export_tab.delete"))},
        {dialog::ButtonRole::Cancel, std::string(i18n::text("styles.cancel"))},
    };
    const auto answer = dialog::alert(ctx, "export-delete", text("export_tab.delete_title", *ui.deleting), std::nullopt,
                                      {}, buttons);
    // No answer yet: ui.deleting is kept, so the next call shows the alert again.
    if (!answer) return;
    // Answer 0 is the first button of the list above, the one that deletes. confirm_delete has to
    // run before the reset below, since it takes the name from ui.deleting.
    if (*answer == 0) confirm_delete(state.persisted, ui);
    ui.deleting.reset();
    ctx.request_repaint();
}

void presets_section(::window::Context& ctx, State& state, const std::map<std::string, std::string>& clashes) {
    persisted::Persisted& persisted = state.persisted;
    ExportUi& ui = state.panel.export_ui;
    const ::window::Id id = section::section_id(ImGui::GetCurrentWindow()->IDStack.back(), "export-presets");
    section::Collapsing& folding = section::collapsing(ctx.memory(), id);

    const std::string selected = persisted.selected_preset().name;
    // Copied for the frame, as is the selected name: a rename committed inside preset_row changes
    // the stored list while the loop is running.
    const std::vector<Preset> rows = stored(persisted);
    std::vector<std::string> ticked;
    for (const Preset& p : rows)
        if (p.ticked) ticked.push_back(p.name);
    const std::string summary = ticked_summary(ticked);
    const bool only_one = rows.size() < 2;

    std::optional<PresetAction> action;
    const std::string title(i18n::text("export_tab.presets"));
    // The ticked presets are summed up in the header only while the section is folded, when their
    // rows cannot be seen.
    section::section_header(ctx, id, folding, title,
                            folding.open ? std::nullopt : std::optional<std::string_view>(summary),
                            [&] { header_buttons(ctx, only_one, selected, action); }, section::WIDENING);
    if (folding.open) {
        ImGui::Dummy({0.0f, 2.0f});
        for (const Preset& p : rows) {
            std::optional<std::string> clash;
            if (auto it = clashes.find(p.name); it != clashes.end()) clash = it->second;
            // A later row's request replaces an earlier one, and a row's request replaces the
            // header's.
            if (auto asked = preset_row(ctx, state, p, p.name == selected, only_one, clash)) action = std::move(asked);
            ImGui::Dummy({0.0f, 2.0f});
        }
    }
    if (action) {
        carry_out(persisted, ui, *action);
        // The rows above were drawn from the list as it was before the action, so another frame is
        // needed to show the result.
        ctx.request_repaint();
    }
}

}  // namespace app::export_tab::list
