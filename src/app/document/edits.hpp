#pragma once
// The changes the window's commands make to photos. Each builder gives a
// change for Session::edit_selected (or edit_file), which counts the edit and
// marks the photos for the undo history; the change itself only rewrites one
// photo's settings, style, problem text or hand-over record.
//
//   session.edit_selected(edits::select_stock(prefs.defaults, Stock::TriX400));
//   if (auto change = edits::set_choice("paper_tone", "warm")) session.edit_selected(*change);
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/document/preferences.hpp"
#include "app/document/session/session.hpp"
#include "film/params.hpp"
#include "settings/settings.hpp"
#include "style/style.hpp"

namespace app::edits {

using film::params::FilmParams;
using film::params::Output;
using film::stock::Stock;
using session::Photo;

using Change = std::function<void(Photo&)>;

// Whether a stock's negative is printed or scanned: every stock but ravev,
// kodachrome64 and velvia50.
bool has_print_or_scan(Stock stock);

// The print stage a develop row belongs to: Print for surface,
// paper_saturation, image_tone, paper_tone and print_sharpness; Scan for
// scanner, scan_black and chroma_nr; Cinema for bleach_bypass and
// print_development; none for the others.
std::optional<Output> print_stage(std::string_view key);

// Reset All: the given settings (the defaults of ravev), no style.
Change reset_all(const FilmParams& start);
// Another stock, with that stock's starting iso and grain colour.
Change select_stock(const preferences::Defaults& defaults, Stock stock);
// The output of photos whose stock has a print or scan; others untouched.
Change select_output(Output output);
// One setting back to the photo's own stock's starting value, where it applies.
Change reset_setting(const preferences::Defaults& defaults, const settings::Spec& row);
// A word of a choice setting (key or alias). A row of a print stage first
// switches photos with a print or scan to that stage; photos where the row
// does not apply keep their settings. None (and nothing to count) for an
// unknown key or a row that is not a choice.
std::optional<Change> set_choice(std::string_view key, std::string word);
// Paste Settings: the copied settings and style (none clears the style).
Change paste(const FilmParams& params, const std::optional<std::filesystem::path>& style);
// Apply a style file: its settings (Defaults::apply_style) and its path.
Change apply_style(const preferences::Defaults& defaults, style::Style style, std::filesystem::path path);

// The problem text of a file that cannot be opened: "app.error.open" with
// the file's name and the error.
std::string cannot_open(const std::filesystem::path& path, std::string_view error);
// A problem text on every photo of a file (use with edit_file).
Change set_problem(std::string text);
// A hand-over copy's record on every photo of its file (use with edit_file).
Change hand_over(session::HandOver record);

}  // namespace app::edits
