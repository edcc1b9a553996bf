// The styles section's place, first in the develop tab; the styles list
// draws it (styles_ui/list.hpp).
#include "app/shell/kavrik_app.hpp"
#include "app/shell/window_platform.hpp"
#include "app/styles_ui/list.hpp"

namespace app {

void KavrikApp::styles_section(window::Context& ctx) {
    WindowPlatform platform(ctx);
    styles_ui::styles_section(m_state, ctx, platform);
}

}  // namespace app
