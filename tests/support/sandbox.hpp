#pragma once
// The temporary folder every test binary runs in (see test_main.cpp).
#include <filesystem>
#include <string>

namespace testing_support {

// The root of this run's sandbox; HOME is its "home" folder.
const std::filesystem::path& sandbox_root();

// A new empty folder inside the sandbox, unique for this run.
std::filesystem::path fresh_dir(const std::string& name);

}  // namespace testing_support
