// The mode table: one line per command-line mode. Plug a mode in by naming
// its function (see entry::ModeFn); null means "not available in this build".
#include "main/modes.hpp"

#include "app/kavrik_app.hpp"
#include "headless/headless.hpp"
#include "headless/listings.hpp"
#include "main/window_start.hpp"
#include "mcp/server.hpp"
#include "surface_lock/surface_lock.hpp"

namespace entry {

const std::array<Mode, 9> MODES = {{
    {"--render", headless::render},
    {"--lut", headless::lut},
    {"--stocks", headless::stocks},
    {"--styles", headless::styles},
    {"--controls", headless::controls},
    {"--batch", headless::batch},
    {"--bench", headless::bench},
    {"--gpu-check", headless::gpu_check},
    {"--mcp", mcp::serve_mode},
}};

}  // namespace entry

namespace entry {

namespace {

int window_mode(const std::vector<std::string>& argv) {
    auto make = [](window::CreationContext& creation, std::vector<std::string> paths) -> std::unique_ptr<window::App> {
        return std::make_unique<app::KavrikApp>(creation, std::move(paths));
    };
    StartHooks hooks;
    hooks.around_event = [](const std::function<void()>& work) {
        auto hold = surface_lock::SURFACE.hold();
        work();
    };
    return run_app(argv, make, hooks);
}

}  // namespace

const ModeFn WINDOW = window_mode;

}  // namespace entry
