#pragma once
// The application object posed by a harness script in a window without a
// display, for the tests that drive the whole window frame by frame.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/shell/kavrik_app.hpp"
#include "app/workers_support.hpp"
#include "support/sandbox.hpp"
#include "window/headless.hpp"

namespace app_testing {

namespace fs = std::filesystem;

// The application posed by a script, in a window without a display.
class Posed {
public:
    // A session file of its own unless `session` names one.
    explicit Posed(const std::string& script, std::vector<std::string> paths = {}, fs::path session = {}) {
        if (session.empty()) session = testing_support::fresh_dir("posed-session") / "session.toml";
        ::setenv("KAVRIK_SESSION", session.c_str(), 1);
        ::setenv("KAVRIK_STATE", script.c_str(), 1);
        ::unsetenv("KAVRIK_SCREENSHOT");
        window::CreationContext creation{h.ctx(), nullptr, ""};
        app = std::make_unique<app::KavrikApp>(creation, std::move(paths));
    }
    // Frames until `done` holds (or ten seconds pass).
    bool frames_until(const std::function<bool(const app::State&)>& done) {
        for (int i = 0; i < 1000; ++i) {
            h.frame(*app);
            if (done(app->state())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    window::Headless h;
    std::unique_ptr<app::KavrikApp> app;
};

// n small JPEG files p0.jpg, p1.jpg ... in `dir`.
inline std::vector<std::string> photos(const fs::path& dir, int n) {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) {
        fs::path p = dir / fmt::format("p{}.jpg", i);
        workers_test::write_jpeg(p, 48, 32);
        paths.push_back(p.string());
    }
    return paths;
}

}  // namespace app_testing
