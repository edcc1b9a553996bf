// The export tab's body in the side panel's scroll area; its Export button
// goes to the dispatcher.
#include "app/panel/export/tab.hpp"
#include "app/shell/kavrik_app.hpp"
#include "app/shell/window_platform.hpp"

namespace app {

void KavrikApp::export_tab(window::Context& ctx) {
    bool start = false;
    {
        WindowPlatform platform(ctx);
        start = export_tab::export_tab(ctx, m_state, platform).export_;
    }
    if (start) act(ctx, actions::Export{});
}

}  // namespace app
