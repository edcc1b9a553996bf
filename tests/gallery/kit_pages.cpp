/*
 * Draws three whole pages of widgets into the ImGui window that is already open, at fixed places
 * so that a picture of them can be sampled. Each page function starts with the same left column of
 * sections; one then adds a column of controls and a popup menu, one an alert, one a secondary
 * window. The values that the widgets edit live in the caller's PageState, which has to be the
 * same object from frame to frame. The pages count frames: frame 0 seeds the folded sections and
 * frame 1 opens the popup, so a page must be called from the very first frame.
 */
#include "kit_pages.hpp"

#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/widgets/alert.hpp"
#include "app/widgets/check.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/label_cell.hpp"
#include "app/widgets/modal.hpp"
#include "app/widgets/section.hpp"
#include "app/widgets/section_header.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/slider.hpp"
#include "app/widgets/swatches.hpp"
#include "app/widgets/text.hpp"
#include "app/widgets/tick_box.hpp"
#include "app/widgets/window.hpp"
#include "app/theme/theme.hpp"
#include "kit_layout.hpp"
#include "window/context.hpp"

namespace gallery::kit {

namespace {

namespace w = app::widgets;
namespace s = app::widgets::slider;
namespace section = app::section;

// Paints into the window's draw list at an absolute place instead of submitting an ImGui item, so
// the caller alone decides where the text goes.
void label_at(window::Context& ctx, float x, float y, std::string_view text) {
    const w::text::Style body = w::text::style(ctx.fonts(), window::PROPORTIONAL, 13.0f);
    w::text::paint(*ImGui::GetWindowDrawList(), body, {x, y}, app::theme::PALETTE.text, text);
}

void sections(window::Context& ctx, PageState& state) {
    // Grain and Print start folded, as a window restarted with them folded.
    if (ctx.frame_nr() == 0) {
        // The ids restored here must come out equal to those of the sections drawn below, so the
        // seed is read at the ID stack level at which those are drawn.
        const window::Id area = ImGui::GetCurrentWindow()->IDStack.back();
        section::restore(ctx.memory(), {{section::section_id(area, "grain"), false},
                                        {section::section_id(area, "print"), false}});
        // The text is the title given to the print section below, not its id "print"; the two
        // spellings have to be kept in step.
        ctx.memory().insert(window::id_of(section::DEBUG_HOVER), std::string("Print"));
    }
    ImGui::SetCursorScreenPos({LEFT, SECTIONS_TOP});
    // This has to be a named object: it lives to the end of the function and so covers the whole
    // group, where a temporary would be gone at the semicolon.
    const w::RightEdge edge(RIGHT);
    ImGui::BeginGroup();
    // Matched by the PopStyleVar near the end of the function; an early return between them would
    // leave ImGui's style stack unbalanced.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {app::theme::ITEM_GAP_X, app::theme::ITEM_GAP_Y});
    section::section_inner(ctx, "film", "Film", "Portra 400 · 35 mm", std::nullopt, true, [&] {
        s::MixState mix{false, 2, false};
        // The curve starts at 60 against a default of 50, so this row shows a value off its
        // default, while Strength below starts at 50, right on its own.
        s::slider_row(ctx, "Curve", "How much of the film's curve.", state.curve, 50.0f,
                      {0, 0.5, {0, 100}, s::PERCENT, false}, {}, mix, std::nullopt);
        w::subheading(ctx, "Halation");
        s::MixState plain{false, 1, false};
        s::slider_row(ctx, "Strength", "The red glow.", state.halation, 50.0f, {0, 0.5, {0, 100}, s::PERCENT, false},
                      {}, plain, std::nullopt);
    });
    section::section_inner(ctx, "grain", "Grain", "Fine · 35 · ISO 400", std::nullopt, false, [] {});
    section::section_inner(ctx, "print", "Print", "Lab scan · Frontier", std::nullopt, true, [] {});
    // Static, so that the header meets the same state again in the next frame; a plain local would
    // start afresh on each call.
    static section::Collapsing styles;
    section::section_header(ctx, window::id_of("gallery-styles"), styles, "Styles", std::nullopt,
                            [&] { w::keycap::keycap(ctx, "S"); }, section::WIDENING);
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

// Rows are placed by setting the cursor to an absolute position, not by letting them flow, so a
// widget that grows taller doesn't push the later ones off their sample points.
void controls(window::Context& ctx, PageState& state) {
    ImGui::SetCursorScreenPos({SIDE_LEFT, SECTIONS_TOP});
    const w::RightEdge edge(SIDE_RIGHT);
    ImGui::BeginGroup();
    w::subheading(ctx, "Tick boxes and check rows");
    // Half of a 20-point row: 48 + 10 gives 58, the y of the UNTICKED_FILL sample. The labels
    // start 7 points higher, at 51, which roughly centres their 13-point text on the boxes.
    const float middle = TICKS_ROW + 10.0f;
    app::tick_box::tick_box(ctx, state.ticked, "ticked", false, {TICK_ANCHORS[0], middle});
    label_at(ctx, TICK_ANCHORS[0] + 22.0f, middle - 7.0f, "Ticked");
    app::tick_box::tick_box(ctx, state.unticked, "unticked", false, {TICK_ANCHORS[1], middle});
    label_at(ctx, TICK_ANCHORS[1] + 22.0f, middle - 7.0f, "Not");
    app::tick_box::tick_box(ctx, state.strong, "strong", true, {TICK_ANCHORS[2], middle});
    label_at(ctx, TICK_ANCHORS[2] + 22.0f, middle - 7.0f, "Strong");
    ImGui::SetCursorScreenPos({SIDE_LEFT, CHECK_ROW});
    app::controls::check(ctx, state.keys, "Show keys beside the controls");
    ImGui::SetCursorScreenPos({SIDE_LEFT, NOTE_ROW});
    app::controls::check(ctx, state.beta, "Beta versions", std::string_view("Every week"));
    ImGui::SetCursorScreenPos({SIDE_LEFT, SWATCH_ROW});
    app::controls::swatches(ctx, state.accent);
    ImGui::SetCursorScreenPos({SIDE_LEFT, CAPS_ROW});
    w::keycap::keycap(ctx, "L");
    ImGui::SameLine();
    w::keycap::keycap(ctx, "Tab");
    ImGui::SameLine();
    w::keycap::keycap(ctx, "Ctrl+K");
    ImGui::EndGroup();

    // A menu of the window's own, open as the photo list's would be.
    if (ctx.frame_nr() == 1) ImGui::OpenPopup("photo-menu");
    // Must come before BeginPopup. In frame 0 the popup is not open yet, and BeginPopup then
    // returns false and drops this position, so it can't land on another window.
    ImGui::SetNextWindowPos({SIDE_LEFT, MENU_TOP});
    if (ImGui::BeginPopup("photo-menu")) {
        w::keycap::menu_button(ctx, "Copy Settings", std::string_view("Ctrl+Shift+C"), true);
        w::keycap::menu_button(ctx, "Paste Settings", std::string_view("Ctrl+Shift+V"), false);
        w::keycap::menu_button(ctx, "Show in Folder", std::nullopt, true);
        ImGui::EndPopup();
    }
}

}  // namespace

void sections_page(window::Context& ctx, PageState& state) {
    sections(ctx, state);
    controls(ctx, state);
}

// The sections go first so that the alert lies over them. The backdrop sample follows from that
// order: a fill of 36 under black at 80 of 255 leaves 36 × 175 / 255, about 25.
void alert_page(window::Context& ctx, PageState& state) {
    sections(ctx, state);
    const app::dialog::Buttons buttons{{app::dialog::ButtonRole::Default, "Keep Both"},
                                       {app::dialog::ButtonRole::Plain, "Replace"},
                                       {app::dialog::ButtonRole::Cancel, "Skip"}};
    app::dialog::alert(ctx, "import-conflict", "You already have a style named “Warm Portra”.",
                       std::string("The one you’re importing has different settings. If you keep both, it will be "
                                   "named “Warm Portra 2”. If you replace yours, it goes to the Trash."),
                       [&] {
                           ImGui::Dummy({0.0f, 10.0f});
                           app::controls::check(ctx, state.same_for_rest, "Do the same for the other 2 conflicts");
                       },
                       buttons);
    app::dialog::end_frame(ctx);
}

void window_page(window::Context& ctx, PageState& state) {
    sections(ctx, state);
    // The frame test is true in frame 1 alone, while the call itself is made in every frame.
    w::window::secondary_window(ctx, "report", "Report a Problem", {460.0f, 300.0f}, w::window::Inside::Panel,
                                ctx.frame_nr() == 1, true, [&] {
                                    ImGui::Dummy({0.0f, 14.0f});
                                    ImGui::Indent(14.0f);
                                    ImGui::TextUnformatted("The window's own contents draw here.");
                                    ImGui::Unindent(14.0f);
                                });
}

}  // namespace gallery::kit
