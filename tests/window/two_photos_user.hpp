// A user of their own for a window test: a fresh home with its XDG folders,
// the session, preferences, styles and socket beside it, and two copies of
// the sample photo (a.jpg, b.jpg).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "support/child.hpp"
#include "support/sandbox.hpp"

namespace window_testing {

struct TwoPhotosUser {
    std::filesystem::path dir;

    explicit TwoPhotosUser(const std::string& name) : dir(testing_support::fresh_dir(name)) {
        const std::filesystem::path sample = std::filesystem::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg";
        std::filesystem::copy_file(sample, dir / "a.jpg");
        std::filesystem::copy_file(sample, dir / "b.jpg");
    }
    std::filesystem::path session() const { return dir / "session.toml"; }
    // The program's environment: this user's folders and the harness script.
    testing_support::ChildOptions options(const std::string& script, std::chrono::seconds timeout) const {
        testing_support::ChildOptions o;
        const std::filesystem::path home = dir / "home";
        o.env = testing_support::home_env(home);
        o.env.insert(o.env.end(), {{"KAVRIK_SESSION", session().string()},
                 {"KAVRIK_PREFERENCES", (dir / "preferences.toml").string()},
                 {"KAVRIK_STYLES_DIR", (dir / "Styles").string()},
                 {"KAVRIK_SOCKET", (dir / "kavrik.sock").string()},
                 {"KAVRIK_STATE", script}});
        o.unset = {"KAVRIK_ZOOM", "KAVRIK_SCREENSHOT", "KAVRIK_SCALE"};
        o.timeout = timeout;
        return o;
    }
};

}  // namespace window_testing
