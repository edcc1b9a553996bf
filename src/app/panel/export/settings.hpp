#pragma once
// The body of the selected preset's settings section: the file rows
// (Format, Quality, Color space, Size, Long side, Resolution, Remove EXIF),
// greyed while the Instagram layout decides them; the Instagram box and its
// rows; the Folder row; the file-name template with its key buttons. The
// rows edit a copy of the preset's options that the tab stores back when it
// changed; nothing here writes the persisted state.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "export/options.hpp"

namespace window {
class Context;
}

namespace app::export_tab {

class DiskLooks;

// Opens the folder chooser for the preset, starting in `start` (none: where
// the chooser starts by default). It answers later; the window goes on.
using ChooseFolder = std::function<void(const std::optional<std::filesystem::path>& start)>;

// What the rows need besides the options.
struct SettingsPlace {
    std::uint32_t* long_side = nullptr;             // the remembered long side, written by the Long side row
    std::optional<std::filesystem::path> photo_folder;  // the previewed photo's canonical folder
    DiskLooks* disk = nullptr;                      // folder checks without touching the disk every frame
    ChooseFolder choose;                            // empty: no chooser (the "…" button is disabled)
    bool choosing = false;                          // a chooser is open already (the button waits)
};

// Format … Remove EXIF, the Instagram switch and rows, the Folder row.
void settings(::window::Context& ctx, export_::options::ExportOptions& options, const SettingsPlace& place);
// The file rows alone.
void file_rows(::window::Context& ctx, export_::options::ExportOptions& options, std::uint32_t& long_side);
// The template field and its nine key buttons; `parts` of the previewed
// photo (none without one) for the buttons' hover texts.
void name_section(::window::Context& ctx, export_::options::ExportOptions& options,
                  const std::optional<export_::options::NameParts>& parts);

}  // namespace app::export_tab
