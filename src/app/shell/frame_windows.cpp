// The step of the frame that draws what floats over the window, in order:
// the welcome tour, the error alert, the Help and Settings windows, the
// report's answer, the crash question and the Report a Problem window
// (frame_guides.cpp draws the tour, Help and Report), and the
// question asked when the window is closed while an export runs; and the
// notice over the viewer, drawn with the viewer.
#include <imgui.h>

#include "app/document/preferences.hpp"
#include "app/panel/export/list.hpp"
#include "app/shell/kavrik_app.hpp"
#include "app/shell/window_platform.hpp"
#include "app/widgets/alert.hpp"
#include "app/widgets/notice.hpp"
#include "app/widgets/window.hpp"
#include "app/windows/settings/window.hpp"
#include "i18n/i18n.hpp"

namespace app {

namespace {

namespace win = widgets::window;

}  // namespace

void KavrikApp::alerts_and_windows(window::Context& ctx) {
    tour_window(ctx);
    // One modal at a time: the alerts wait for the tour to end.
    if (!m_state.tour && !alert_in_help()) error_alert(ctx);
    if (!m_state.tour) export_tab::list::ask_delete(ctx, m_state);

    help_window(ctx);
    settings_::window_step(m_state, ctx, WindowPlatform(ctx).updater_can_check().has_value());
    report_step(ctx);

    if (m_state.closing) close_question(ctx);
}

// The front problem of the queue, until it is answered; the next one shows
// from the following frame on. The close question goes first.
void KavrikApp::error_alert(window::Context& ctx) {
    if (m_state.closing || m_state.alerts.empty()) return;
    const dialog::Problem& front = m_state.alerts.front();
    const dialog::Buttons ok{{dialog::ButtonRole::Default, std::string(i18n::text("app.alert.ok"))}};
    if (!dialog::alert(ctx, "error", front.title, front.detail, {}, ok)) return;
    m_state.alerts.pop_front();
    ctx.request_repaint();
}

// Closing while an export runs: the remaining photos would not be exported.
// No button is the default, so Enter does nothing; only a click closes.
void KavrikApp::close_question(window::Context& ctx) {
    const dialog::Buttons buttons{
        {dialog::ButtonRole::Plain, std::string(i18n::text("app.alert.close"))},
        {dialog::ButtonRole::Cancel, std::string(i18n::text("app.alert.cancel"))},
    };
    const auto answer = dialog::alert(ctx, "closing", i18n::text("app.alert.close_title"),
                                      std::string(i18n::text("app.alert.close_body")), {}, buttons);
    if (!answer) return;
    m_state.closing = false;
    if (*answer == 0) {
        m_state.close_confirmed = true;
        ctx.close();
    }
    ctx.request_repaint();
}

// The notice over the viewer; its time runs only while the user can see it.
void KavrikApp::notice_step(window::Context& ctx, const window::Rect& viewer) {
    const notice::Response r = notice::draw(ctx, viewer, *m_state.notice);
    const bool runs = ctx.input().focused && !r.hovered && m_state.alerts.empty() && !m_state.closing;
    const notice::Tick tick = notice::tick(*m_state.notice, ctx.time(), runs);
    if (!tick.stays) {
        m_state.notice.reset();
        ctx.request_repaint();
    } else {
        ctx.request_repaint_after(tick.repaint_after);
    }
    if (r.show_in_folder) act(ctx, actions::ShowInFinder{});
}

}  // namespace app
