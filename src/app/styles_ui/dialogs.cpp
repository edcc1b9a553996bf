/*
 * Draws the style sheets and import questions from drafts kept in the state, and carries out what
 * the user confirms. Each sheet call returns nothing while it is open; once answered, the draft is
 * moved out and cleared before any work starts. Saving finishes within the frame. Exporting stores
 * the chosen styles, opens a native dialog and gets its answer later as a message. An import
 * advances by one step per frame and asks through callbacks that draw alerts.
 */
#include "app/styles_ui/dialogs.hpp"

#include <algorithm>

#include <imgui.h>

#include "app/commands/desktop_calls.hpp"
#include "app/shell/state.hpp"
#include "app/styles_ui/applied.hpp"
#include "app/styles_ui/list.hpp"
#include "app/styles_ui/texts.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/alert.hpp"
#include "app/widgets/check.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/modal.hpp"
#include "app/widgets/sheet.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"
#include "style/text.hpp"
#include "window/context.hpp"

namespace app::styles_ui {

namespace {

namespace lib = style::library;
using dialog::ButtonRole;

constexpr float SAVE_WIDTH = 400.0f;
constexpr float EXPORT_WIDTH = 320.0f;
constexpr float EXPORT_LIST_HEIGHT = 260.0f;
constexpr float NOTE_SIZE = 12.0f;

void space(float height) { ImGui::Dummy({0.0f, height}); }

// Wraps at the right edge of the window's content (wrap position 0) and prints without format
// parsing, so a percent sign in a style name shows as it is. The three pushes must be matched by
// pops in reverse order.
void text_in(window::Context& ctx, std::string_view text, float size, window::Color32 colour, bool bold = false) {
    ImGui::PushFont(ctx.fonts().get(bold ? theme::BOLD : window::PROPORTIONAL, size));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(theme::packed(colour)));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

std::string named(std::string_view key, std::string_view name) {
    return i18n::fill(i18n::text(key), {{"name", std::string(name)}});
}

// The sheet's fields; what its confirming button says and allows.
dialog::FormState save_form(State& state, window::Context& ctx, Draft& draft, const film::params::FilmParams& settings,
                            const std::optional<std::string>& from_primary) {
    const theme::Palette& p = theme::PALETTE;
    const float left = ImGui::GetCursorScreenPos().x;
    const widgets::RightEdge edge(left + SAVE_WIDTH);
    if (from_primary) {
        text_in(ctx, *from_primary, NOTE_SIZE, p.weak_text);
        space(6.0f);
    }
    ImGui::PushID("save-style-grid");
    const std::string_view label = i18n::text("styles.save.name");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    ImGui::SameLine(0.0f, 12.0f);
    // Read before the flag is cleared below: focus and select-all are wanted on the sheet's first
    // frame only, or the user's typing would be selected again and again.
    const bool select_all = draft.focus;
    if (draft.focus) {
        // Applies to the next item, so it has to stand before the name field.
        ImGui::SetKeyboardFocusHere();
        draft.focus = false;
    }
    name_field("##name", draft.name, ImGui::GetContentRegionAvail().x, select_all ? ImGuiInputTextFlags_AutoSelectAll : 0);
    // Asks about the item drawn last, so nothing may come between it and the name field.
    const bool field_left = ImGui::IsItemDeactivated();
    ImGui::PopID();

    // The checks use the trimmed name, as save_draft does: "  .soft " counts as starting with a
    // dot, and a name of blanks counts as empty and cannot be saved.
    const std::string trimmed = style::text::trim(draft.name);
    const bool dot = !trimmed.empty() && trimmed.front() == '.';
    const bool replaces = !trimmed.empty() && state.styles.library.find(trimmed) != nullptr;
    // The ticks as they stood before this frame's boxes are drawn, needed already here to decide
    // on Enter; they are counted again after the boxes.
    bool any = false;
    for (const auto& [group, ticked] : draft.groups) any = any || ticked;
    const bool can_save = any && !trimmed.empty() && !dot;
    // Enter leaves a one-line field; when it cannot save, the typing goes on.
    if (field_left && !can_save && dialog::confirmed(ctx.input())) ImGui::SetKeyboardFocusHere(-1);
    if (dot) {
        space(4.0f);
        text_in(ctx, i18n::text("styles.name_dot"), NOTE_SIZE, WARNING);
    } else if (replaces) {
        space(4.0f);
        text_in(ctx, named("styles.save.will_replace", trimmed), NOTE_SIZE, WARNING);
    }
    space(12.0f);
    text_in(ctx, i18n::text("styles.save.what"), window::Fonts::DEFAULT_SIZE, p.strong_text, true);
    space(4.0f);
    for (auto& [group, ticked] : draft.groups) {
        // The child window and its box have the same names in each row, so the group's number has
        // to tell them apart.
        ImGui::PushID(int(group));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::BeginChild("box", {160.0f, 20.0f}, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
        controls::check(ctx, ticked, styles::label(group));
        ImGui::EndChild();
        ImGui::SameLine(0.0f, 0.0f);
        // The summary starts 160 to the right, past the box, and is lowered to sit level with its
        // label: (20 - 12) / 2 - 1 = 3.
        ImGui::SetCursorScreenPos({at.x + 160.0f, at.y + (20.0f - NOTE_SIZE) / 2.0f - 1.0f});
        text_in(ctx, styles::summary(group, settings), NOTE_SIZE, ticked ? p.text : p.weak_text);
        // A summary that wraps pushes the next row down; a short one still leaves the row 20 high.
        ImGui::SetCursorScreenPos({at.x, std::max(ImGui::GetCursorScreenPos().y, at.y + 20.0f)});
        ImGui::PopID();
    }
    space(6.0f);
    text_in(ctx, i18n::text("styles.save.what_note"), NOTE_SIZE, p.weak_text);
    // A box clicked in this frame has changed its tick since the first count, and the confirming
    // button must follow it at once.
    any = std::any_of(draft.groups.begin(), draft.groups.end(), [](const auto& g) { return g.second; });
    return {std::string(i18n::text(replaces ? "styles.save.replace" : "styles.save.save")),
            any && !trimmed.empty() && !dot};
}

void save_draft(State& state, const Draft& draft, const film::params::FilmParams& settings) {
    std::vector<style::Group> groups;
    for (const auto& [group, ticked] : draft.groups)
        if (ticked) groups.push_back(group);
    const std::string name = style::text::trim(draft.name);
    lib::Library& library = state.styles.library;
    // Looked up again with the same trimmed name as in the form, so the button's wording and the
    // write follow the same rule.
    const bool replace = library.find(name) != nullptr;
    auto saved = library.save(style::Style::capture(settings, name, groups), replace);
    if (saved) {
        const session::Photo* primary = state.session.primary();
        // Only the primary photo is linked to the new file, not the rest of the selection. A
        // hidden primary is passed over because the settings then came from those for new photos,
        // not from it.
        if (primary != nullptr && primary->visible()) state.session.photo_mut(primary->id)->style = saved->path;
        state.styles.to_show = saved->path;
    } else {
        error_because(state, named("styles.error.save", name), saved.error().message());
    }
    // Runs after a failed save as well, and after the link is set, so the cached answers and links
    // are checked against the library as it now stands.
    styles_changed(state);
}

dialog::FormState export_form(window::Context& ctx, std::vector<ExportLine>& lines) {
    const float left = ImGui::GetCursorScreenPos().x;
    const widgets::RightEdge edge(left + EXPORT_WIDTH);
    text_in(ctx, i18n::text("styles.export.note"), NOTE_SIZE, theme::PALETTE.weak_text);
    space(8.0f);
    // The height all rows would need; the list takes that much up to 260 and scrolls beyond it.
    const float full = float(lines.size()) * (theme::INTERACT_HEIGHT + ImGui::GetStyle().ItemSpacing.y);
    ImGui::BeginChild("export-list", {EXPORT_WIDTH, std::min(EXPORT_LIST_HEIGHT, full)}, false,
                      ImGuiWindowFlags_NoBackground);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The row number keeps two styles of the same name from sharing one id.
        ImGui::PushID(int(i));
        controls::check(ctx, lines[i].ticked, lines[i].name);
        ImGui::PopID();
    }
    ImGui::EndChild();
    space(8.0f);
    ImGui::PushFont(ctx.fonts().get(window::PROPORTIONAL, NOTE_SIZE));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {6.0f, 2.0f});
    const std::string all(i18n::text("styles.export.all"));
    const std::string none(i18n::text("styles.export.none"));
    // The rows are already drawn, so the new ticks show in the next frame, while the count below
    // takes them in at once.
    if (ImGui::Button(all.c_str(), {0.0f, 19.0f}))
        for (ExportLine& line : lines) line.ticked = true;
    ImGui::SameLine(0.0f, 4.0f);
    if (ImGui::Button(none.c_str(), {0.0f, 19.0f}))
        for (ExportLine& line : lines) line.ticked = false;
    ImGui::PopStyleVar();
    ImGui::PopFont();
    const bool any = std::any_of(lines.begin(), lines.end(), [](const ExportLine& l) { return l.ticked; });
    return {std::string(i18n::text("styles.export.confirm")), any};
}

void export_ticked(State& state, Platform& platform, const std::vector<ExportLine>& lines) {
    PendingExport pending;
    std::string first_name;
    for (const ExportLine& line : lines) {
        if (!line.ticked) continue;
        // The first ticked name is kept because a single style is exported under a file name made
        // from it.
        if (pending.styles.empty()) first_name = line.name;
        pending.styles.push_back(StyleId{line.style});
    }
    if (pending.styles.empty()) return;
    // Checked before anything is stored, so an export that cannot show a dialog leaves nothing
    // pending.
    if (!desktop_calls::file_dialogs(state, platform)) return;
    // The answer may arrive long after this function has returned, so the callback holds its own
    // copy of the outbox and no reference to the state. A cancelled dialog sends a message without
    // paths rather than none.
    auto reply = [outbox = state.mail.outbox](message::Picking picking) {
        return [outbox, picking](std::optional<fs::path> path) {
            outbox.send(message::Picked{picking, path ? std::optional(std::vector{*path}) : std::nullopt});
        };
    };
    // Counted before the move below, which hands the list over to the state.
    const std::size_t n = pending.styles.size();
    // In place before the platform is called, so the styles are there whenever the answer is
    // handled.
    state.styles.exporting = std::move(pending);
    // One style asks for a file to save, with a proposed name; several ask for a folder to hold
    // them.
    if (n == 1) {
        platform.pick_save(std::string(i18n::text("styles.export.dialog_title_one")), std::nullopt,
                           lib::file_name_for(first_name), reply(message::Picking::StyleExport));
    } else {
        platform.pick_folder(i18n::fill(i18n::text("styles.export.dialog_title_many"), {{"n", n}}), std::nullopt,
                             reply(message::Picking::StyleExportFolder));
    }
}

}  // namespace

void save_dialog(State& state, window::Context& ctx) {
    if (!state.styles.save_draft) return;
    const film::params::FilmParams settings = settings_being_saved(state);
    // With two or more photos selected the sheet says whose settings are taken, since only the
    // primary photo's are.
    std::optional<std::string> from_primary;
    const session::Photo* primary = state.session.primary();
    if (state.session.selection().size() >= 2 && primary != nullptr)
        from_primary = named("styles.save.from_primary", primary->name());
    Draft& draft = *state.styles.save_draft;
    styles::clean_name(draft.name);
    const std::optional<bool> answer = dialog::sheet(ctx, "save-style", i18n::text("styles.save.title"), SAVE_WIDTH,
                                                     [&] { return save_form(state, ctx, draft, settings, from_primary); });
    // No answer means the sheet is still open; false is a cancel, which drops the draft without
    // saving.
    if (!answer) return;
    // The reference above dies with the reset, so the draft is moved out first. Clearing it before
    // saving also closes the sheet when the save fails.
    const Draft taken = std::move(*state.styles.save_draft);
    state.styles.save_draft.reset();
    if (*answer) save_draft(state, taken, settings);
    ctx.request_repaint();
}

void export_dialog(State& state, window::Context& ctx, Platform& platform) {
    if (!state.styles.export_list) return;
    std::vector<ExportLine>& lines = *state.styles.export_list;
    const std::optional<bool> answer = dialog::sheet(ctx, "export-styles", i18n::text("styles.export.title"),
                                                     EXPORT_WIDTH, [&] { return export_form(ctx, lines); });
    if (!answer) return;
    // The lines live inside the list that is reset next, so they are taken out before it goes.
    const std::vector<ExportLine> taken = std::move(lines);
    state.styles.export_list.reset();
    if (*answer) export_ticked(state, platform, taken);
    ctx.request_repaint();
}

// The callbacks keep a reference to the context, so they must not outlive it. Both return nothing
// while their alert waits, which tells the import to ask again in a later frame.
Questions import_questions(window::Context& ctx) {
    Questions q;
    q.newer = [&ctx](const std::vector<const lib::Candidate*>& newer) -> std::optional<bool> {
        const std::string title =
            newer.size() == 1 ? named("styles.newer.title_one", newer.front()->style.name)
                              : i18n::fill(i18n::text("styles.newer.title_many"), {{"n", newer.size()}});
        const dialog::Buttons buttons{{ButtonRole::Default, std::string(i18n::text("styles.newer.import"))},
                                      {ButtonRole::Cancel, std::string(i18n::text("styles.cancel"))}};
        const auto answer = dialog::alert(ctx, "import-newer", title, std::string(i18n::text("styles.newer.body")), {},
                                          buttons);
        if (!answer) return std::nullopt;
        // The answer is a button's index: 0 is Import, and the other button declines.
        return *answer == 0;
    };
    q.conflict = [&ctx](const Conflict& c, bool& same_for_rest) -> std::optional<lib::ImportChoice> {
        const dialog::Buttons buttons{{ButtonRole::Default, std::string(i18n::text("styles.conflict.keep_both"))},
                                      {ButtonRole::Plain, std::string(i18n::text("styles.save.replace"))},
                                      {ButtonRole::Cancel, std::string(i18n::text("styles.conflict.skip"))}};
        auto body = [&] {
            // With no further conflicts there is nothing to apply the choice to, so the box is
            // left out.
            if (c.others == 0) return;
            space(10.0f);
            const std::string label =
                i18n::fill(i18n::plural_key("styles.conflict.same_for_rest", c.others), {{"n", c.others}});
            controls::check(ctx, same_for_rest, label);
        };
        const auto answer = dialog::alert(ctx, "import-conflict", named("styles.conflict.title", c.name),
                                          named("styles.conflict.body", c.free_name), body, buttons);
        if (!answer) return std::nullopt;
        // In the order of the buttons above: index 1 is Replace in both. Moving a button means
        // moving its entry here.
        constexpr lib::ImportChoice modes[] = {lib::ImportChoice::KeepBoth, lib::ImportChoice::Replace,
                                               lib::ImportChoice::Skip};
        // An index past the last button is held to 2, so it skips and overwrites nothing.
        return modes[std::min<std::size_t>(*answer, 2)];
    };
    return q;
}

void style_dialogs(State& state, window::Context& ctx, Platform& platform) {
    save_dialog(state, ctx);
    export_dialog(state, ctx, platform);
    if (!state.styles.import) return;
    // An import that moved on goes on in the next frame; a question put up
    // takes two frames to be laid out and shown, then it waits for input
    // like any other dialog, without painting frame after frame.
    if (import_step(state, import_questions(ctx), ctx.time())) {
        // The step may have finished the import and cleared it. Otherwise the count starts over,
        // so the next question gets its own two frames: waited goes 0, 1, 2 and the repaints stop.
        if (state.styles.import) state.styles.import->waited = 0;
        ctx.request_repaint();
    } else if (state.styles.import->waited < 2) {
        ++state.styles.import->waited;
        ctx.request_repaint();
    }
}

}  // namespace app::styles_ui
