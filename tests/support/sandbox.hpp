#pragma once
// The temporary folder every test binary runs in (see test_main.cpp).
#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// The root of this run's sandbox; HOME is its "home" folder.
const std::filesystem::path& sandbox_root();

// A new empty folder inside the sandbox, unique for this run.
std::filesystem::path fresh_dir(const std::string& name);

// The whole file as bytes ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);

// Writes text as the whole file, making its folder when needed.
void write_file(const std::filesystem::path& path, std::string_view text);

}  // namespace testing_support
