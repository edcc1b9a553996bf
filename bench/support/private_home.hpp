#pragma once
// A home of the window benchmarks' own, so the document's files and caches
// never touch the user's: HOME, the XDG folders and the KAVRIK_ files point
// into a fresh temporary folder, and the harness runs `script` (posing, so
// no preferences are written) with no screenshot.
#include <stdlib.h>

#include <filesystem>
#include <string_view>

namespace bench_support {

// The fresh folder, made anew under the temporary directory.
inline std::filesystem::path private_home(std::string_view name, const char* script) {
    namespace fs = std::filesystem;
    auto home = fs::temp_directory_path() / name;
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("KAVRIK_CACHE_DIR", (home / "cache").c_str(), 1);
    ::setenv("KAVRIK_SESSION", (home / "session.toml").c_str(), 1);
    ::setenv("KAVRIK_PREFERENCES", (home / "preferences.toml").c_str(), 1);
    ::setenv("KAVRIK_STATE", script, 1);
    ::unsetenv("KAVRIK_SCREENSHOT");
    return home;
}

}  // namespace bench_support
