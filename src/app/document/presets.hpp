#pragma once
// Export presets: a named set of export options with a ticked flag. The
// Export tab shows them, every ticked preset is exported with the selected
// photos, and the list with the selected name lives in the persisted window
// state. Names are matched ignoring case: both lower-cased with the full
// Unicode mapping, then compared as bytes. Plain functions over a list, UI
// thread only; none keeps state of its own.
//
// What the operations keep true: the list is never left empty, names made
// here (save, rename, new_name) and names read back (settle) are unique
// ignoring case, and after ensure the selected name is exactly one preset's.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/options.hpp"

namespace app::presets {

struct Preset {
    std::string name;                         // shown in the list; the key operations find it by
    export_::options::ExportOptions options;  // what its files are like
    bool ticked = false;                      // takes part in the next export

    bool operator==(const Preset&) const = default;
};

// The longest name kept, in characters.
inline constexpr std::size_t NAME_CHARACTERS = 60;

// The three factory presets, named in the current language: "Full-size
// JPEG" (ticked), "Web 2048 px" and "16-bit TIFF".
std::vector<Preset> factory();

// Whether two preset names match ignoring case.
bool same_name(std::string_view a, std::string_view b);

// A name as it is stored: control characters (C0, DEL, C1) become spaces,
// white space is trimmed from both ends, the first 60 characters stay and
// the end is trimmed again. May be empty (the name is then missing).
std::string clean_name(std::string_view name);

// The first preset whose name matches ignoring case.
const Preset* find(std::span<const Preset> list, std::string_view name);

// Stores `options` under the cleaned name: a preset of that name (ignoring
// case) takes a copy and keeps its name and tick, else a new unticked
// preset goes at the end. The name as the list holds it; none when the
// name cleans to nothing.
std::optional<std::string> save(std::vector<Preset>& list, std::string_view name,
                                const export_::options::ExportOptions& options);

// Gives the preset named `old_name` the cleaned `new_name`. None, with
// nothing changed, when the new name cleans to nothing, another preset has
// it, or no preset is named `old_name`. A change of case alone is allowed.
std::optional<std::string> rename(std::vector<Preset>& list, std::string_view old_name, std::string_view new_name);

// Whether a preset other than `current` already has `candidate` (cleaned).
bool is_taken(std::span<const Preset> list, std::string_view current, std::string_view candidate);

// Removes exactly the preset at `index`. Refused (false) when that would
// empty the list or the index is beyond it.
bool delete_(std::vector<Preset>& list, std::size_t index);

}  // namespace app::presets

namespace app::export_tab::list {

// The first free name for a new preset: "New preset", then "New preset 2",
// "New preset 3" ... (the catalog's base text).
std::string new_name(std::span<const presets::Preset> list);

}  // namespace app::export_tab::list

namespace app::export_tab {

using presets::Preset;

// The index of the first preset whose name matches ignoring case.
std::optional<std::size_t> position(std::span<const Preset> list, std::string_view name);
// The index of the preset named exactly `name`, else position().
std::optional<std::size_t> index_of(std::span<const Preset> list, std::string_view name);

// Makes the list non-empty (the factory presets) and the selected name the
// exact name of a preset: the one it matches ignoring case, else the first.
void ensure(std::optional<std::string>& selected, std::vector<Preset>& list);

// Start-up repair of a list read back: every preset's options migrated and
// its name cleaned and made unique ignoring case (a name that cleans to
// nothing becomes a new preset's name, a second "Web" becomes "Web 2"; the
// selected name follows its preset), then ensure(), then the selected
// preset ticked when none is.
void settle(std::optional<std::string>& selected, std::vector<Preset>& list);

// Which ticked presets (in list order) would write the same file for one
// photo, from its name parts and folder: each clashing preset's name maps
// to another one it clashes with (with A, B and C on one file: B→A, C→A,
// A→B). A preset's own folder counts, else the photo's.
std::map<std::string, std::string> same_files(std::span<const Preset> ticked,
                                              const export_::options::NameParts& parts,
                                              const std::optional<std::filesystem::path>& folder);

}  // namespace app::export_tab
