#pragma once
// The Instagram layout switch of a preset: a full-width box with the magic
// wand, the text and a tick box, and, while it is on, the rows of the
// canvas shape, the background colour and the border. What the switch does
// to the file is the export's (ExportOptions::resolved); the stored file
// settings stay as they were, so turning it off brings them back.
#include "export/options.hpp"

namespace window {
class Context;
}

namespace app::export_tab::instagram {

inline constexpr float BOX_HEIGHT = 32.0f;

// The box; a click (or the keyboard's activation while it has the focus)
// flips `on` before anything is painted.
void instagram_box(::window::Context& ctx, bool& on);

// Canvas, Background and Border; the border is stored as a whole percent.
void instagram_rows(::window::Context& ctx, export_::options::ExportOptions& options);

}  // namespace app::export_tab::instagram
