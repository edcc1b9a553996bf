#pragma once
// Importing style files: every file given is inspected once, then taken one
// at a time. Files from a newer version are asked about once per import; a
// file whose name a library style already has, with other settings, is
// asked about (Keep Both, Replace, Skip) unless an answer for the rest was
// given; at the end one notice says what was imported or already there and
// one alert lists the files that failed.
//
//   start_import(state, paths);                    ImportStyles, ImportStyleFiles, drops
//   each frame: import_step(state, questions, now)  questions: this frame's dialogs
//
// UI thread only.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "style/library.hpp"

namespace app {
struct State;
}

namespace app::styles_ui {

// Seconds the notices of an import and the outline of the imported row stay.
inline constexpr double IMPORT_NOTICE_SECONDS = 4.0;
inline constexpr double JUST_IMPORTED_SECONDS = 1.5;

// The conflict question as asked.
struct Conflict {
    std::string name;       // the imported style's name
    std::string free_name;  // what Keep Both would call it
    std::size_t others = 0;  // other waiting files that conflict too (first inspection)
};

// This frame's answers: none while the question stays open. A real frame
// draws the dialogs (dialogs.hpp); tests script them.
struct Questions {
    // Import the files from a newer version (true) or drop them (false).
    std::function<std::optional<bool>(const std::vector<const style::library::Candidate*>& newer)> newer;
    // Keep both, replace or skip; `same_for_rest` is the dialog's box.
    std::function<std::optional<style::library::ImportChoice>(const Conflict& conflict, bool& same_for_rest)> conflict;
};

// Adds files to the import in progress (starting one): the folder re-read
// when it changed, each file inspected unless already waiting.
void start_import(State& state, const std::vector<std::filesystem::path>& paths);

// Carries the import on as far as this frame's answers allow: at most one
// conflict answered per frame. Waits while an alert is waiting or the close
// question shows. `now` is the frame's input time. True when it moved on (a
// question answered, a file taken, the import over), so that the next frame
// may have more to do; false while it only waits for an answer.
bool import_step(State& state, const Questions& questions, double now);

}  // namespace app::styles_ui
