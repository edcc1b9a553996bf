// The mode table: one line per command-line mode. Plug a mode in by naming
// its function (see entry::ModeFn); null means "not available in this build".
#include "main/modes.hpp"

#include "app/kavrik_app.hpp"
#include "app/window_services.hpp"
#include "diag/watchdog.hpp"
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
        auto services = std::make_shared<app::WindowServices>();
        auto made = std::make_unique<app::KavrikApp>(creation, std::move(paths), services->hooks());
        services->additions.add = [raw = made.get()](std::vector<std::filesystem::path> more) {
            raw->add_paths(std::move(more));
        };
        return made;
    };
    StartHooks hooks;
    hooks.start_watchdog = diag::start_watchdog;
    hooks.around_event = [](const std::function<void()>& work) {
        auto hold = surface_lock::SURFACE.hold();
        work();
    };
    return run_app(argv, make, hooks);
}

}  // namespace

const ModeFn WINDOW = window_mode;

}  // namespace entry
