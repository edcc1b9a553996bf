/*
 * Draws the switch box and, in a separate call, the rows that edit the canvas, background and
 * border. Both write into the caller's references during the frame, so a change takes effect at
 * once for whatever reads them later in that frame. The rows do not look at the switch themselves;
 * showing them only while it is on is up to the caller.
 */
#include "app/panel/export/instagram.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/widgets/icon.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/help_tip.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/label_cell.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/slider.hpp"
#include "app/widgets/text.hpp"
#include "app/widgets/tick_box.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::export_tab::instagram {

namespace {

using export_::instagram::Background;
using export_::instagram::Canvas;

constexpr ::window::Color32 FILL{36, 36, 36, 255};
constexpr ::window::Color32 FILL_HOVERED{38, 38, 38, 255};

// True for a click, or for Space or Enter while the box has the focus. A key is consumed when it
// counts, so later readers in the frame do not act on it too. A click returns first and leaves the
// keys unread, and Enter is tried only when Space was not pressed.
bool activated(::window::Context& ctx, const widgets::Response& r) {
    if (r.clicked) return true;
    if (!r.focused) return false;
    ::window::InputFrame& input = ctx.input_mut();
    return input.consume_key({}, ::window::Key::Space) || input.consume_key({}, ::window::Key::Enter);
}

}  // namespace

void instagram_box(::window::Context& ctx, bool& on) {
    ImGui::Dummy({0.0f, 6.0f});
    const ::window::Rect box = widgets::allocate({widgets::available_width(), BOX_HEIGHT});
    const widgets::Response r =
        widgets::interact(ctx, widgets::id_of("export-instagram"), box, widgets::Sense::ClickAndFocus);
    // Flipped before the accessibility node and the tick box are made, so both show the new state
    // in the same frame.
    if (activated(ctx, r)) on = !on;
    widgets::access::node(ctx, r, ::window::Role::CheckBox, i18n::text("export_tab.instagram")).checked = on;
    if (r.hovered) ctx.set_cursor(::window::Cursor::PointingHand);

    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const theme::Palette& pal = theme::PALETTE;
    const float cy = box.center().y;
    painter.AddRectFilled({box.min.x, box.min.y}, {box.max.x, box.max.y}, theme::packed(r.hovered ? FILL_HOVERED : FILL),
                          4.0f);
    icon::paint(ctx, painter, icon::MAGIC_WAND, ::window::Rect::from_center_size({box.min.x + 18.0f, cy}, {14.0f, 14.0f}),
                pal.strong_text);
    const widgets::text::Style look = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, 13.0f);
    const std::string label(i18n::text("export_tab.instagram"));
    const ::window::Vec2 size = widgets::text::measure(look, label);
    // The icon is 14 points wide and centred 18 in, so it ends at 25; the label starts at 34,
    // leaving a gap of 9.
    widgets::text::paint(painter, look, {box.min.x + 34.0f, cy - size.y / 2.0f}, pal.strong_text, label);
    tick_box::paint(painter, ::window::Rect::from_center_size({box.max.x - 19.0f, cy}, {tick_box::BOX, tick_box::BOX}), on,
                    r, false);
    widgets::help_tip(ctx, r, i18n::text("export_tab.instagram_help"), false);
    ImGui::Dummy({0.0f, 6.0f});
}

void instagram_rows(::window::Context& ctx, export_::options::ExportOptions& options) {
    bool reset = false;
    widgets::reset_row(ctx, i18n::text("export_tab.canvas"), widgets::Changed::Absent, reset,
                       i18n::text("export_tab.canvas_help"), [&] {
                           const std::vector<std::pair<Canvas, std::string>> shapes{{Canvas::Portrait3x4, "3:4"},
                                                                                    {Canvas::Portrait4x5, "4:5"}};
                           auto picked = widgets::segmented::mixed_segmented(ctx, std::optional(options.canvas), shapes);
                           // The option is written only when something was picked in this frame;
                           // otherwise it keeps its value.
                           if (picked.picked) options.canvas = *picked.picked;
                       });
    widgets::reset_row(ctx, i18n::text("export_tab.background"), widgets::Changed::Absent, reset,
                       i18n::text("export_tab.background_help"), [&] {
                           const std::vector<std::pair<Background, std::string>> colours{
                               {Background::White, std::string(i18n::text("export_tab.background_white"))},
                               {Background::Black, std::string(i18n::text("export_tab.background_black"))}};
                           auto picked = widgets::segmented::mixed_segmented(ctx, std::optional(options.background), colours);
                           if (picked.picked) options.background = *picked.picked;
                       });
    const widgets::slider::SliderScale scale{0, 0.1, {0.0f, 15.0f}, widgets::slider::PERCENT, false};
    widgets::slider::value_slider(ctx, i18n::text("export_tab.border"), i18n::text("export_tab.border_help"), options.border,
                                  scale, 4.0f);
    // Runs on each call, not just after a drag: 4.4 becomes 4 and 4.6 becomes 5, and a fractional
    // border that was already stored turns whole as soon as the rows are shown. Halves go away
    // from zero, so 2.5 becomes 3.
    options.border = std::round(options.border);
}

}  // namespace app::export_tab::instagram
