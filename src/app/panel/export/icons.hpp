#pragma once
// The Export tab's small monochrome icons, painted as strokes into a
// square in one tint: minus and plus (the presets header), the warning
// triangle, the download arrow (the Export button), the magic wand (the
// Instagram box) and the folder (the result card).
#include <cstdint>

#include "window/color_image.hpp"
#include "window/geometry.hpp"

struct ImDrawList;

namespace app::export_tab::icons {

enum class Icon : std::uint8_t {
    Minus,     // delete a preset
    Plus,      // add a preset
    Warning,   // a clash or a missing folder
    Download,  // export
    Wand,      // optimise for posting
    Folder,    // where the file goes
};

// Paints `icon` fitted into `square` in `tint`.
void paint(ImDrawList& painter, Icon icon, const ::window::Rect& square, ::window::Color32 tint);

}  // namespace app::export_tab::icons
