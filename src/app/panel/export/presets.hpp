#pragma once
// Export presets: a named set of export options with a ticked flag. The
// Export tab shows them, every ticked preset is exported with the selected
// photos, and the list with the selected name lives in the persisted window
// state. Names are matched ignoring case: both lower-cased with the full
// Unicode mapping, then compared as bytes.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/options.hpp"

namespace app::export_tab::presets {

struct Preset {
    std::string name;                         // shown in the list; the key operations find it by
    export_::options::ExportOptions options;  // what its files are like
    bool ticked = false;                      // takes part in the next export

    bool operator==(const Preset&) const = default;
};

// The three factory presets, named in the current language: "Full-size
// JPEG" (ticked), "Web 2048 px" and "16-bit TIFF".
std::vector<Preset> factory();

// Whether two preset names match ignoring case.
bool same_name(std::string_view a, std::string_view b);

}  // namespace app::export_tab::presets

namespace app::export_tab {

using presets::Preset;

// The index of the first preset whose name matches ignoring case.
std::optional<std::size_t> position(std::span<const Preset> list, std::string_view name);

// Makes the list non-empty (the factory presets) and the selected name the
// exact name of a preset: the one it matches ignoring case, else the first.
void ensure(std::optional<std::string>& selected, std::vector<Preset>& list);

// Start-up repair: every preset's options migrated, then ensure(), then the
// selected preset ticked when none is.
void settle(std::optional<std::string>& selected, std::vector<Preset>& list);

}  // namespace app::export_tab
