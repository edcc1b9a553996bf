// One frame of the window, in its fixed order: worker messages, outside
// events, the harness's steps, the photo to show, the title, the undo
// history and the session file, the panels and the centre (with the
// notice), the search box, the alerts and secondary windows
// (frame_windows.cpp), the preferences' save, the harness's shot.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/commands/dispatcher.hpp"
#include "app/styles_ui/applied.hpp"
#include "app/styles_ui/dialogs.hpp"
#include "app/list/photo_panel.hpp"
#include "app/workers/document_actions.hpp"
#include "app/shell/frame_messages.hpp"
#include "app/shell/kavrik_app.hpp"
#include "app/commands/menu.hpp"
#include "app/shell/menu_bar.hpp"
#include "app/commands/open_documents.hpp"
#include "app/workers/photo_to_show.hpp"
#include "app/commands/shortcuts.hpp"
#include "app/theme/theme.hpp"
#include "app/viewer/contents.hpp"
#include "app/widgets/modal.hpp"
#include "app/widgets/section.hpp"
#include "app/viewer/render_tasks.hpp"
#include "app/workers/render/requests.hpp"
#include "app/windows/search/step.hpp"
#include "app/windows/settings/save.hpp"
#include "app/shell/window_platform.hpp"
#include "diag/diag.hpp"
#include "i18n/i18n.hpp"
#include "surface_lock/surface_lock.hpp"

namespace app {

void KavrikApp::ui(window::Context& ctx) {
    // GPU threads may submit while the frame is built.
    auto off = surface_lock::suspended();
    // The suspension is held by a local of this function, so it covers the whole frame and ends
    // when this call returns.
    frame(ctx);
}

void KavrikApp::frame(window::Context& ctx) {
    // Read once, so that the history and the session file work with the same time throughout the
    // frame.
    const double now = ctx.time();
    {
        WindowPlatform platform(ctx);
        handle_messages(m_state, ctx.textures(), platform);
        open_documents::take(m_state, platform);
    }
    // Styles and photo files may have been changed by another program while the window was in the
    // background, so both are looked at again when it regains focus.
    if (ctx.input().gained_focus()) {
        styles_ui::refresh_styles(m_state);
        check_files(m_state, m_state.session);
    }

    // Closing while an export runs asks first; the answer comes from the alert.
    if (ctx.input().close_requested) {
        // Cancelling keeps the window open while the question is shown. Once the answer has set
        // close_confirmed, a close request takes the other branch and is left to go through.
        if (m_state.writing.export_run && !m_state.close_confirmed) {
            ctx.cancel_close();
            m_state.closing = true;
        } else {
            m_state.closing = false;
        }
    }

    // Keys and harness steps come before the photo is chosen and the panels are drawn, so what
    // they change already shows in this frame.
    keyboard(ctx);
    run_debug_steps(ctx);
    styles_ui::sync_applied(m_state);
    visible_photos();
    // A true result has to mean that a photo is loaded: its size is read on the next line without
    // a check.
    if (show_photo(m_state, m_state.session, m_state.persisted, m_state.viewer.solo || m_state.viewer.loupe.on()))
        m_state.viewer.navigation.installed({m_state.in_view.loaded->size[0], m_state.in_view.loaded->size[1]});
    window_title(ctx);

    // The history takes in the session's changes first, because the saver is then given the
    // history's token for the state it is to write.
    m_state.history.follow(m_state.session, now);
    m_state.session_saver.save(m_state.session, m_state.history.state_token(), now);
    // Without input there might be no next frame, and a pending save would wait with it; this asks
    // for one in 2 seconds.
    if (m_state.session_saver.pending()) ctx.request_repaint_after(2.0);

    // The controls that set these hovers are not drawn while the panel is hidden or on the Export
    // tab, so a leftover hover would go on affecting the picture.
    if (!m_state.panel.shown || m_state.panel.export_tab) {
        m_state.viewer.hover.clear();
        m_state.styles.hovered.reset();
    }
    // Each part takes its strip off the area and the centre gets the rest, so the order of these
    // calls decides the layout. With a 1200 by 800 screen, a 24 point menu bar, a 340 point panel
    // and a 200 point list, the centre spans 200 to 860 across and 24 to 800 down.
    window::Rect area = ctx.screen_rect();
    area.min.y += menu_bar(ctx);
    area.max.x -= controls(ctx, area);
    photo_list(ctx, area);
    centre(ctx, area);
    {
        WindowPlatform platform(ctx);
        omnibox::frame(m_state, ctx, platform, area);
    }
    m_state.thumbs.sweep(m_state.session);
    {
        WindowPlatform platform(ctx);
        styles_ui::style_dialogs(m_state, ctx, platform);
    }

    alerts_and_windows(ctx);
    preferences_step(ctx);
    // Logged once per run, when the first photo is loaded whole and its images are ready; the flag
    // keeps later photos from logging again.
    if (!m_first_shown && m_state.in_view.loaded && m_state.in_view.whole && images_ready()) {
        m_first_shown = true;
        diag::log(fmt::format("window: the first photo was shown with its film {:.2f} s after the window opened",
                              ctx.time()));
    }
    // Every dialog of the frame is drawn: one left undrawn closes.
    dialog::end_frame(ctx);
    // Runs after the panels and windows are drawn, so a section folded in this frame is noticed in
    // this frame.
    keep_sections(ctx);
    // Comes last so that the shot step sees the state the finished frame has left.
    if (m_shot) {
        m_shot->step(ctx, working(), images_ready(), [&](float z) { m_state.viewer.navigation.choose_zoom(z); });
    }
}

// A section folded or opened is kept with the window's persisted state,
// which the save hook writes.
void KavrikApp::keep_sections(window::Context& ctx) {
    if (!section::take_changed(ctx.memory())) return;
    std::vector<persisted::SectionOpen>& kept = m_state.persisted.sections;
    // The list is rebuilt from scratch on a change and cut off at SECTIONS_KEPT entries; sections
    // beyond that are not remembered.
    kept.clear();
    for (const auto& [id, open] : section::open_states(ctx.memory())) {
        if (kept.size() == persisted::SECTIONS_KEPT) break;
        kept.push_back({id, open});
    }
}

void KavrikApp::visible_photos() {
    const std::uint64_t count = m_state.session.list().size();
    // Compares with the count of the previous frame, so the list opens by itself only when the
    // count rises from 0 or 1 to 2 or more. Going from 1 to 3 opens it; going from 3 to 5 does
    // not, so a list the user has hidden stays hidden.
    if (m_state.list.visible_count < 2 && count > 1) m_state.list.shown = true;
    m_state.list.visible_count = count;
    if (count != 0) return;
    // Done before the view is cleared, since the test needs to know whether a photo was still
    // loaded. The empty job replaces the work for that photo.
    if (m_state.in_view.loaded && m_state.renders) m_state.renders->send(render::RenderJob{});
    m_state.in_view.clear();
    if (m_state.loader) m_state.loader->clear();
}

void KavrikApp::window_title(window::Context& ctx) {
    const session::Session& s = m_state.session;
    TitleKey key;
    if (const session::Photo* p = s.primary()) key.primary = std::pair{p->path, s.label(*p)};
    key.selected = s.selection().size();
    key.visible = s.list().size();
    // The title is sent to the window only when the primary photo's path or label or one of the
    // two counts has changed, not on each frame.
    if (m_title_key == key) return;
    m_title_key = key;
    ctx.set_title(title_of(key));
}

void KavrikApp::preferences_step(window::Context& ctx) {
    // The watch separates using a change from saving it: a change is applied at once, while the
    // file is written in a later frame when the watch says so. The repaint requests with its wait
    // time make sure that this later frame comes even without input.
    auto outcome = m_preferences_watch.frame(m_state.preferences, ctx.time());
    switch (outcome.step) {
        case PreferencesWatch::Step::Nothing: return;
        case PreferencesWatch::Step::Changed:
            apply_preferences();
            ctx.request_repaint();
            ctx.request_repaint_after(outcome.wait);
            return;
        case PreferencesWatch::Step::Wait: ctx.request_repaint_after(outcome.wait); return;
        case PreferencesWatch::Step::Save:
            settings_::save_preferences(m_state);
            // Told after the save, so the watch can take the current preferences as the stored
            // ones.
            m_preferences_watch.saved();
            return;
    }
}

void KavrikApp::centre(window::Context& ctx, const window::Rect& area) {
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav;
    ImGui::SetNextWindowPos({area.min.x, area.min.y});
    ImGui::SetNextWindowSize({area.width(), area.height()});
    const window::Color32 grey = theme::grey_of_lightness(m_state.preferences.viewer_lightness);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::packed(grey));
    // These styles are meant for the window itself, so they are pushed before Begin and popped
    // right after it; the contents are drawn with the normal ones. The count given to PopStyleVar
    // has to match the pushes here.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("centre", nullptr, flags);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();

    viewer::Around around;
    around.posed_drop = m_state.harness.posed_drop;
    around.keycaps = m_state.preferences.show_keys;
    around.search_open = m_state.omnibox.shown;
    // The viewer may use the keyboard only while no text field wants it, no alert or closing
    // question is up and no secondary window has the focus.
    around.keyboard_free = !ImGui::GetIO().WantTextInput && m_state.alerts.empty() && !m_state.closing &&
                           !m_state.secondary_focused();
    viewer::Asks asks = viewer::contents(m_state, ctx, area, around);
    // The search box is drawn later in the same frame, so it finds the button where this frame has
    // put it.
    m_state.omnibox.button = asks.search_button;
    if (m_state.notice) notice_step(ctx, area);
    ImGui::End();

    // The render jobs of what the viewer laid out, for the settings to show.
    auto hovered_style = [&]() -> const style::Style* {
        const style::library::Entry* entry = styles_ui::hovered_entry(m_state);
        return entry != nullptr ? &entry->style : nullptr;
    };
    // A full render request takes precedence over one for the loupe alone. Both use the style
    // under the pointer, if there is one, so hovering a style previews it; without settings for
    // the view nothing is requested.
    if (asks.renders) {
        if (auto params = viewer::in_view_params(m_state, hovered_style())) viewer::request_renders(m_state, *params);
    } else if (asks.loupe_alone) {
        if (auto params = viewer::in_view_params(m_state, hovered_style())) viewer::request_loupe(m_state, *params);
    }
    {
        WindowPlatform platform(ctx);
        // The viewer only collects what was asked for while drawing. It is carried out here, after
        // End, so the session does not change under a half-drawn frame.
        if (asks.grid) {
            grid::request_cells(m_state, asks.grid->cells);
            grid::carry_out(m_state, platform, *asks.grid);
        }
        if (asks.menu) photo_menu::carry_out(m_state, platform, asks.menu->first, asks.menu->second);
    }

    for (viewer::Command c : asks.commands) {
        switch (c) {
            case viewer::Command::Open: act(ctx, actions::Open{}); break;
            case viewer::Command::ToggleSplit: act(ctx, actions::ToggleSplit{}); break;
            case viewer::Command::ToggleList: act(ctx, actions::ToggleList{}); break;
            case viewer::Command::TogglePanel: act(ctx, actions::TogglePanel{}); break;
            case viewer::Command::Search:
                // The button works as a switch: an open search box is closed directly, and opening
                // it goes through the usual action.
                if (m_state.omnibox.shown) m_state.omnibox.shown = false;
                else act(ctx, actions::Search{});
                break;
        }
    }
    if (!asks.dropped.empty()) act(ctx, actions::AddPaths{std::move(asks.dropped)});
}

// The photo list along the left edge, while shown and a photo is visible;
// the area left for the viewer shrinks by its width.
void KavrikApp::photo_list(window::Context& ctx, window::Rect& area) {
    if (!m_state.list.shown || m_state.session.list().empty()) return;
    browser::Outcome outcome;
    // The area is passed by reference, so narrowing it here is what moves the centre, drawn next,
    // to the right of the list.
    area.min.x += browser::photo_panel(m_state, ctx, area, outcome);
    WindowPlatform platform(ctx);
    browser::carry_out(m_state, platform, outcome);
    browser::update_thumbnails(m_state, outcome.drawn);
}

void KavrikApp::keyboard(window::Context& ctx) {
    WindowPlatform platform(ctx);
    const ImGuiIO& io = ImGui::GetIO();
    // These run before the checks below and without a condition, so a focused text field or an
    // open alert does not hold them back.
    for (menu::Standard which : shortcuts::standard_keys(ctx.input_mut())) standard(ctx, which);
    shortcuts::Blockers blockers;
    blockers.text_field_focused = io.WantTextInput;
    // A question, a sheet or a rename field holds the single keys and Tab:
    // nothing behind it answers them. (The menu's commands stay, as a menu
    // bar's do over the window's own dialogs.)
    blockers.dialog_open = dialog::any_open(ctx) || m_state.styles.rename.has_value() ||
                           m_state.panel.export_ui.rename.has_value();
    // The menu bar's accelerators reach the window as keys: read them first,
    // while no text field wants them.
    if (!io.WantTextInput && !m_state.closing && m_state.alerts.empty()) {
        for (actions::Action& a : shortcuts::accelerators(ctx.input_mut())) {
            dispatcher::act(m_state, platform, std::move(a));
        }
    }
    // Focus can be held by an ImGui item or by the context's own memory, so both are asked.
    const bool widget_focused = ImGui::IsAnyItemFocused() || ctx.memory().focused().has_value();
    // When the step reports true, open menus and popups are closed, while modal dialogs stay up.
    if (shortcuts::step(m_state, platform, ctx.input_mut(), blockers, widget_focused)) {
        ImGui::ClosePopupsExceptModals();
    }
}

float KavrikApp::menu_bar(window::Context& ctx) {
    WindowPlatform platform(ctx);
    std::optional<menu::Applied> applied;
    if (std::optional<styles_ui::AppliedState> a = styles_ui::applied_state(m_state))
        applied = menu::Applied{a->path, a->name, a->changed};
    const menu::MenuState state = menu::menu_state(m_state, platform, std::move(applied));
    // Drawing only records the choice; it is acted on after the bar is finished, and the height
    // measured before that is returned for the layout.
    menu_bar::Chosen chosen;
    const float height = menu_bar::draw(menu::bar(state), chosen);
    if (chosen.action) dispatcher::act(m_state, platform, std::move(*chosen.action));
    if (chosen.standard) standard(ctx, *chosen.standard);
    return height;
}

void KavrikApp::standard(window::Context& ctx, menu::Standard which) {
    switch (which) {
        // One window: closing it ends the program, as Quit does.
        case menu::Standard::Quit:
        case menu::Standard::Close: ctx.close(); break;
        case menu::Standard::FullScreen:
            // The command carries the wanted state, so the flag is flipped first and then sent.
            m_fullscreen = !m_fullscreen;
            ctx.send(window::Command::Kind::Fullscreen, {}, m_fullscreen);
            break;
        case menu::Standard::Minimize: ctx.send(window::Command::Kind::Minimize); break;
        case menu::Standard::Zoom: ctx.send(window::Command::Kind::Maximize); break;
    }
}

}  // namespace app
