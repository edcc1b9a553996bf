// Every test binary starts here: before any test runs, HOME, the XDG folders
// and the KAVRIK_* folder variables point into a fresh temporary folder, so no
// test can read or write the real home folder. Started as a kill-loop child
// (support/kill_loop.hpp), the binary runs that child instead.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/kill_loop.hpp"
#include "support/sandbox.hpp"

namespace {

std::filesystem::path g_root;

void point_at(const char* name, const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    ::setenv(name, path.c_str(), 1);
}

}  // namespace

namespace testing_support {

const std::filesystem::path& sandbox_root() { return g_root; }

std::filesystem::path fresh_dir(const std::string& name) {
    static int counter = 0;
    auto dir = g_root / "work" / (name + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace testing_support

int main(int argc, char** argv) {
    // A kill-loop child runs in the sandbox of the test that started it.
    if (auto status = testing_support::kill::run_child_from(argc, argv)) return *status;
    std::string pattern = (std::filesystem::temp_directory_path() / "kavrik-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 3;
    g_root = pattern;
    point_at("HOME", g_root / "home");
    point_at("XDG_DATA_HOME", g_root / "home/.local/share");
    point_at("XDG_CACHE_HOME", g_root / "home/.cache");
    point_at("XDG_STATE_HOME", g_root / "home/.local/state");
    point_at("XDG_CONFIG_HOME", g_root / "home/.config");
    point_at("XDG_RUNTIME_DIR", g_root / "runtime");
    // A runtime folder is its user's alone (the window link opens in no other).
    std::filesystem::permissions(g_root / "runtime", std::filesystem::perms::owner_all);
    point_at("KAVRIK_STYLES_DIR", g_root / "home/styles");
    point_at("KAVRIK_CACHE_DIR", g_root / "home/cache");
    ::setenv("KAVRIK_PREFERENCES", (g_root / "home/preferences.toml").c_str(), 1);
    ::setenv("KAVRIK_SESSION", (g_root / "home/session.toml").c_str(), 1);
    ::setenv("KAVRIK_STATE", (g_root / "home/state").c_str(), 1);
    ::setenv("KAVRIK_SOCKET", (g_root / "runtime/kavrik.sock").c_str(), 1);
    ::unsetenv("KAVRIK_LANG");
    ::unsetenv("KAVRIK_INTERIMAGE");
    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    std::error_code ignored;
    if (std::getenv("KAVRIK_KEEP_TEST_DIR") == nullptr) std::filesystem::remove_all(g_root, ignored);
    return status;
}
