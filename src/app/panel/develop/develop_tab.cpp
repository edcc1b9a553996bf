/*
 * Runs one frame of the develop tab as collect, then apply. An Edit is built from copies of the
 * selected settings, the four sections draw from it and queue writes on it, and the photos change
 * after the last section has been drawn. Sections therefore all show the settings as they were at
 * the start of the frame. State that must last between frames, such as the print looks and the
 * grain arrow target, lives in state.panel.
 */
#include "app/panel/develop/develop_tab.hpp"

#include <imgui.h>

#include "app/document/session/session.hpp"
#include "app/panel/develop/edit.hpp"
#include "app/panel/develop/look.hpp"
#include "app/panel/develop/print/look_source.hpp"
#include "app/panel/develop/sections.hpp"
#include "app/panel/develop/summaries.hpp"
#include "app/shell/state.hpp"
#include "app/widgets/arrow_steps.hpp"
#include "app/widgets/focus.hpp"
#include "app/widgets/section.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::panel {

namespace {

using film::params::FilmParams;
using film::stock::Stock;


// The settings the edit shows when nothing is selected: the primary
// photo's, else those new photos get.
FilmParams fallback_of(const session::Session& s) {
    if (const session::Photo* p = s.primary()) return p->params;
    return s.new_params;
}

// The hover preview as the viewer applies it, to a copy of the settings.
void show_preview(State& state, std::optional<mixed::Write> preview) {
    // This runs each frame, so a frame without a preview clears the one left by the frame before.
    if (!preview) {
        state.viewer.hover.preview = nullptr;
        return;
    }
    // The write is moved into the closure because `preview` ends with this call, while the viewer
    // keeps the closure.
    state.viewer.hover.preview = [w = std::move(*preview)](FilmParams p) {
        w(p);
        return p;
    };
}

void film_section(State& state, ::window::Context& ctx, Edit& edit, const Look& look,
                  std::optional<std::string_view> focus_key, std::vector<actions::Action>& out) {
    const std::string summary = folded_text(edit.common_text(film_summary));
    const std::string title(i18n::text("panel.section.film"));
    // With applies::always every record counts, so two photos on different films give none and the
    // menu has no common entry.
    const std::optional<Stock> common = edit.common(settings::applies::always, &FilmParams::stock);
    std::optional<Stock> hovered;
    const bool reset = section::section_inner(
        ctx, "film", title, summary, open_request("film", look, focus_key), edit.group_changed(style::Group::Film),
        [&] {
            ImGui::Dummy({0.0f, ROWS_SPACE});
            const preferences::Preferences& prefs = state.preferences;
            // Films in use are passed along so that a hidden one still appears in the menu while a
            // selected photo has it.
            const std::vector<Stock> in_use = state.session.selected_stocks();
            const StockMenu menu =
                stock_menu(ctx, common, menu_stocks(prefs.hidden_films, in_use),
                           [&prefs](const Stock& s) { return prefs.film_label(s); });
            hovered = menu.hovered;
            // A chosen film leaves as an action for the dispatcher, not as a write, so it is not
            // part of the edit_selected call in develop_tab.
            if (menu.chosen) out.push_back(actions::SelectStock{*menu.chosen});
            film_rows(ctx, edit, look);
            ImGui::Dummy({0.0f, ROWS_SPACE});
        });
    // Shown by the viewer while it is another film than the photo's own.
    state.viewer.hover.stock = hovered;
    // Queued after the rows' own writes. Writes run in order, so a reset wins over a slider moved
    // in the same frame.
    if (reset) edit.writes.push_back(edit.reset_group(style::Group::Film));
}

void grain_section(State& state, ::window::Context& ctx, Edit& edit, const Look& look,
                   std::optional<std::string_view> focus_key) {
    const std::string summary = folded_text(edit.common_text(grain_summary));
    const std::string title(i18n::text("panel.section.grain"));
    // The arrow keys are read before the rows are drawn, so they go to the rail id that the body
    // stored when it last ran. Until it has run once there is no target and the step is 0.
    const int steps =
        state.panel.grain_arrow_target ? widgets::arrow_steps(ctx, *state.panel.grain_arrow_target) : 0;
    const bool reset = section::section_inner(
        ctx, "grain", title, summary, open_request("grain", look, focus_key), edit.group_changed(style::Group::Grain),
        [&] { state.panel.grain_arrow_target = grain_controls(ctx, edit, look.reference, steps); });
    if (reset) edit.writes.push_back(edit.reset_group(style::Group::Grain));
}

}  // namespace

void develop_tab(State& state, ::window::Context& ctx, std::vector<actions::Action>& out) {
    session::Session& s = state.session;
    const bool any = !s.selection().empty();
    Edit edit = Edit::over(s.selected_params(), fallback_of(s));
    edit.use_defaults(state.preferences.defaults);
    // Both fold requests are taken and cleared in one go, so each acts on a single frame.
    const Look look = look_of(edit, state.preferences.defaults.same_iso, std::exchange(state.panel.fold_sections, {}),
                              std::exchange(state.panel.fold_all_sections, false));
    // With nothing selected the rows are greyed: they cannot take a focus
    // request, which is dropped.
    if (!any) widgets::focus::cancel(ctx.memory());
    std::optional<std::string_view> focus_key;
    if (auto pending = widgets::focus::pending_request(ctx.memory(), ctx.time())) focus_key = pending->key;
    // Made on first use and kept in the panel state, so the same source answers the print section
    // in later frames.
    if (!state.panel.looks) state.panel.looks = std::make_shared<print::LookSource>();

    // Greys all four sections together; it must be matched by the EndDisabled after the last one.
    ImGui::BeginDisabled(!any);
    film_section(state, ctx, edit, look, focus_key, out);
    negative_section(ctx, edit, look, focus_key);
    grain_section(state, ctx, edit, look, focus_key);
    print::print_section(ctx, edit, look, focus_key, [&](const FilmParams& p) {
        return state.panel.looks->get(p, ctx.repainter());
    });
    ImGui::EndDisabled();

    show_preview(state, edit.take_preview());
    // Frames that queue nothing skip the call, so merely drawing the tab edits no photo.
    if (!edit.writes.empty()) {
        s.edit_selected([&writes = edit.writes](session::Photo& p) {
            for (const mixed::Write& w : writes) w(p.params);
        });
    }
}

}  // namespace app::panel
