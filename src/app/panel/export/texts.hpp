#pragma once
// What the Export tab says about a preset, worked out apart from drawing:
// the colour space in effect and its name, the one-line summary of a
// preset's file, a folder's short name, the Export button's label, the
// result card's size line and its line about the other ticked presets, the
// header summary of the presets, and the two edits of the file-name
// template at a cursor. Pure; the texts follow the interface language.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/color_space.hpp"
#include "export/options.hpp"

namespace app::export_tab {

using export_::color_space::ColorSpace;
using export_::options::ExportOptions;

// The colour space the options write in: the stored one, except that none,
// or ProPhoto with JPEG, is sRGB for JPEG and Same as original for TIFF.
ColorSpace shown_space(const ExportOptions& options);
// "sRGB", "Display P3", "Adobe RGB", "ProPhoto RGB", or export.space_original.
std::string space_text(ColorSpace space);
// The colour spaces the row offers for a format: all five for TIFF, no
// ProPhoto for JPEG.
std::vector<ColorSpace> offered_spaces(export_::ExportFormat format);
// After a change of format: a JPEG never stores ProPhoto, so a ProPhoto
// TIFF switched to JPEG moves to Adobe RGB (the nearest wide space).
void settle_format(ExportOptions& options);

// The Size row's choice; not stored, read from whether a long side is set.
enum class Size : std::uint8_t {
    Full,     // the photo's own size
    Reduced,  // fitted to the long side
};

// The folded summary of a preset: "Instagram · 4:5", else "JPEG 90" or
// "TIFF", then "2048 px" with a long side, then the colour space unless
// sRGB, joined with " · ".
std::string short_summary(const ExportOptions& options);

// The last component of a folder as a plain name (bytes that are not UTF-8
// as U+FFFD); the whole text for "/", an empty text or one ending in "."
// or "..".
std::string folder_label(std::string_view folder);

// The Export button while nothing runs, for k selected photos and n ticked
// presets: "Export {k × n} files" for n > 1, else "Export {k} photos" for
// k > 1, else "Export".
std::string export_label(std::size_t photos, std::size_t ticked);
// While an export runs: "Cancel · {file in progress + 1} of {total}" (never
// past the total), or "Canceling…" once cancelled.
std::string cancel_label(std::uint64_t done, std::uint64_t total, bool cancelling);

// The header summary of the presets section: the one ticked name, "None
// checked", or "{n} checked".
std::string ticked_summary(std::span<const std::string> ticked_names);

// The card's pixel size of a photo w0 × h0 with the resolved options: the
// Instagram canvas, else fitted to a smaller long side (never enlarged).
std::array<std::uint32_t, 2> output_size(const ExportOptions& resolved, std::uint32_t w0, std::uint32_t h0);
// The card's size line, "2048 × 1365 px · JPEG 90 · sRGB", with
// " · not enlarged" when the long side is above the photo's and the
// Instagram border's colour when there is a border. `space_name` is the
// name of the photo's own profile (for Same as original).
std::string size_line(const ExportOptions& resolved, std::uint32_t w0, std::uint32_t h0,
                      const std::optional<std::string>& space_name);
// The card's last line for a ticked preset: the other ticked presets'
// names ("Also with A", "Also with A and B", "Also with A and 2 more"),
// none without others.
std::optional<std::string> also_line(std::span<const std::string> ticked_names, std::string_view preset);

// Removes every control character from a template edited with its cursor
// at character `cursor` (none: at the end); the cursor's new place, so
// that it stays where it was among the characters around it.
std::size_t strip_controls(std::string& text, std::optional<std::size_t> cursor);
// Inserts `insert` at character `cursor` (none, or past the end: at the
// end); the cursor's place after the inserted text.
std::size_t insert_at(std::string& text, std::optional<std::size_t> cursor, std::string_view insert);

// A key button's hover text: "{name} · original’s name", then, for an open
// photo, "For this photo: {value}" ("(empty)" when empty).
std::string key_tip(export_::options::Key key, const std::optional<export_::options::NameParts>& parts,
                    const ExportOptions& options);

}  // namespace app::export_tab
