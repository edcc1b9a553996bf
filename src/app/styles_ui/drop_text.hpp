#pragma once
// The text over the window while files are dragged onto it.
#include <filesystem>
#include <string>
#include <vector>

namespace app::styles_ui {

// "Drop to add the photos" when no style file is among the paths (or there
// are none); "Drop to import {n} styles" when all are style files; else
// "Drop to import {n} styles and add the photos" (plurals by the count of
// style files).
std::string drop_text(const std::vector<std::filesystem::path>& paths);

}  // namespace app::styles_ui
