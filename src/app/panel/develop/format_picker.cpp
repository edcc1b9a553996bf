/*
 * Draws the film format picker as one hand-painted block: a left column with label, name and size,
 * and a right-aligned strip of frame outlines drawn to a common scale. The block is a single
 * keyboard stop, while each frame is a separate click target that passes focus to the block. Input
 * is read before painting, and the outcome is returned in Result without changing any setting. The
 * strip is laid out first, at the largest scale that fits, and the frames are then placed from
 * that layout.
 */
#include "app/panel/develop/format_picker.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/arrow_steps.hpp"
#include "app/widgets/help_tip.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/label_cell.hpp"
#include "app/widgets/text.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::panel::format {

namespace {

using ::window::Color32;
using ::window::Rect;
using ::window::Vec2;

// strip_layout begins at this scale and goes down by SCALE_STEP until the strip fits or
// LEAST_SCALE is reached.
constexpr float START_SCALE = 0.44f;
constexpr float LEAST_SCALE = 0.2f;
constexpr float SCALE_STEP = 0.01f;
constexpr float MIN_CELL = 20.0f;
constexpr float SMALL_TEXT = 11.0f;
constexpr Color32 DARK{30, 30, 30, 255};
constexpr Color32 GREY_SELECTED{165, 165, 165, 255};
constexpr Color32 GREY{143, 143, 143, 255};
constexpr Color32 KEY_LINE{72, 72, 72, 255};

ImU32 packed(Color32 c) { return theme::packed(c); }

// Matches the press, not the release. Enter with ctrl or super is left for others to handle; shift
// and alt are not looked at.
bool plain_enter(const ::window::Event& e) {
    const auto* k = std::get_if<::window::KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == ::window::Key::Enter && !k->modifiers.ctrl && !k->modifiers.super;
}

// The frame plus 4 pixels, but at least MIN_CELL so that narrow frames stay easy to hit. At scale
// 0.44 a frame width of 100 gives 48, while a width of 30 gives 17.2 and is raised to 20.
float cell_width(float scale, std::size_t i) { return std::max(scale * FRAME_WIDTH[i] + 4.0f, MIN_CELL); }

void fill(ImDrawList& painter, float x0, float y0, float x1, float y1, Color32 c) {
    painter.AddRectFilled({x0, y0}, {x1, y1}, packed(c));
}

// The marks of a frame beside its outline.
void decorate(ImDrawList& painter, std::size_t f, const Rect& r, Color32 c, bool selected) {
    switch (f) {
        case 0: fill(painter, r.min.x, r.min.y - 6, r.min.x + 3, r.min.y - 3, c); break;
        case 1:
        case 2: {
            // Marks are 1.5 wide and start every 3.5 pixels, and `n` is the index of the last one
            // that fits. A frame 36 wide gives 34.5 / 3.5 = 9.86, so n = 9: ten marks, the last
            // from 31.5 to 33. A very narrow frame still gets one.
            const int n = std::max(0, int(std::floor((r.width() - 1.5f) / 3.5f)));
            for (int k = 0; k <= n; ++k) {
                const float x = r.min.x + 3.5f * float(k);
                fill(painter, x, r.min.y - 4, x + 1.5f, r.min.y - 2, c);
                fill(painter, x, r.max.y + 2, x + 1.5f, r.max.y + 4, c);
            }
            break;
        }
        case 4:
            // Paints a dark notch over the top edge. An outlined frame then needs the notch's
            // sides and bottom redrawn; a filled one shows it by contrast alone.
            fill(painter, r.max.x - 8, r.min.y, r.max.x - 5, r.min.y + 4, DARK);
            if (!selected) {
                painter.AddLine({r.max.x - 7.5f, r.min.y}, {r.max.x - 7.5f, r.min.y + 4}, packed(c), 1.0f);
                painter.AddLine({r.max.x - 5.5f, r.min.y}, {r.max.x - 5.5f, r.min.y + 4}, packed(c), 1.0f);
                painter.AddLine({r.max.x - 8, r.min.y + 3.5f}, {r.max.x - 5, r.min.y + 3.5f}, packed(c), 1.0f);
            }
            break;
        default: break;
    }
}

// One label of the left column, cut to its rectangle.
void name_column(ImDrawList& painter, const widgets::text::Style& font, const Rect& row, Color32 colour,
                 std::string_view text) {
    const Vec2 size = widgets::text::measure(font, text);
    // Long names are cut at the column's edge so that they do not run into the strip.
    painter.PushClipRect({row.min.x, row.min.y}, {row.max.x, row.max.y}, true);
    widgets::text::paint(painter, font, {row.min.x, row.center().y - size.y / 2.0f}, colour, text);
    painter.PopClipRect();
}

}  // namespace

// Finds the scale by trial, laying out again after each step. At the smallest scale the loop stops
// even if the strip is still too wide, so `total` may exceed `available`. Cells already at
// MIN_CELL no longer shrink, and further steps narrow only the others.
StripLayout strip_layout(float available) {
    StripLayout out;
    auto lay = [&out] {
        out.total = CELL_GAP * float(COUNT - 1);
        for (std::size_t i = 0; i < COUNT; ++i) {
            out.widths[i] = cell_width(out.scale, i);
            out.total += out.widths[i];
        }
    };
    lay();
    while (out.total > available && out.scale > LEAST_SCALE) {
        out.scale -= SCALE_STEP;
        lay();
    }
    return out;
}

// Stands a frame on `bottom_line`, lifted by the format's RAISE. Edges are rounded to whole pixels
// for sharp drawing: at scale 0.44, width 100 and cx 50.3, the sides 28.3 and 72.3 become 28 and
// 72.
Rect frame_rect(std::size_t format, float scale, float cx, float bottom_line) {
    const float h = scale * FRAME_WIDTH[format] / 2.0f;
    const float bottom = std::round(bottom_line - RAISE[format]);
    const float top = std::round(bottom - scale * FRAME_HEIGHT[format]);
    return {{std::round(cx - h), top}, {std::round(cx + h), bottom}};
}

Texts texts(FilmFormat format) {
    const std::string key(film::params::key(format));
    auto t = [&key](std::string_view part) { return std::string(i18n::text("panel.format." + key + std::string(part))); };
    return {t("_short"), t("_name"), t("_size")};
}

// Three rows and the two gaps between them: ih 20 and sp 4 give 68. The row helper and the frames'
// base line rely on the same spacing.
float block_height(float ih, float sp) { return 3.0f * ih + 2.0f * sp; }

Result format_picker(::window::Context& ctx, std::optional<FilmFormat> current, std::string_view label,
                     std::string_view tip, std::optional<bool> changed, const std::optional<std::string>& key_letter) {
    Result out;
    const float ih = widgets::interact_height();
    const float sp = ImGui::GetStyle().ItemSpacing.y;
    const float width = std::max(widgets::available_width(), 0.0f);
    const Rect block = widgets::allocate({width, block_height(ih, sp)});
    const std::uint64_t id = widgets::id_of("format");
    out.response = widgets::interact(ctx, id, block, widgets::Sense::Focus);
    ::window::Memory& memory = ctx.memory();

    // Enter is consumed only while the picker has focus, and then gives the focus up. This comes
    // before the arrow keys are read.
    if (memory.has_focus(id) && ctx.input_mut().consume_if(plain_enter) > 0) memory.surrender_focus(id);
    const int step = widgets::arrow_steps(ctx, id);
    if (step != 0) {
        // Without a common format, stepping starts from Mm35. The result is clamped, not wrapped:
        // a step left from the first format reports that same format as chosen.
        const int base = current ? int(*current) : int(FilmFormat::Mm35);
        out.picked.chosen = FilmFormat(std::clamp(base + step, 0, int(COUNT) - 1));
    }

    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const theme::Palette& pal = theme::PALETTE;
    const widgets::text::Style font = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, ImGui::GetFontSize());
    const widgets::text::Style small = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, SMALL_TEXT);
    auto row = [&](int i) {
        const float top = block.min.y + float(i) * (ih + sp);
        return Rect{{block.min.x, top}, {block.min.x + LEFT_COLUMN, top + ih}};
    };

    // Row 0: the label with its changed dot, help and reset.
    const bool is_changed = changed.value_or(false);
    const Vec2 label_size = widgets::text::measure(font, label);
    const Rect row0 = row(0);
    // The hit area covers the visible text, not the whole column, so hovering or double-clicking
    // beside a short label does nothing.
    const Rect label_rect{{row0.min.x, row0.center().y - label_size.y / 2.0f},
                          {row0.min.x + std::min(label_size.x, LEFT_COLUMN), row0.center().y + label_size.y / 2.0f}};
    const widgets::Response name = widgets::interact(ctx, widgets::id_of("format-label"), label_rect, widgets::Sense::Click);
    name_column(painter, font, row0, widgets::label_colour(is_changed), label);
    if (is_changed) {
        // The dot sits 7 pixels left of the label, outside the block, so the surrounding layout
        // must leave a margin there.
        painter.AddCircleFilled({label_rect.min.x - 7.0f, label_rect.center().y}, 2.0f,
                                packed(widgets::dot_colour(theme::CURRENT_ACCENT.load(std::memory_order_relaxed))));
    }
    widgets::help_tip(ctx, name, tip, changed.has_value());
    // `changed` without a value means the label offers no reset, which differs from false; double
    // clicks are then ignored.
    if (changed && name.double_clicked) out.reset = true;
    if (key_letter)
        widgets::keycap::paint_key_lined(ctx, *key_letter, GREY, KEY_LINE, block.min.x + 102.0f, row0.center().y);
    // With no common format the name row shows a dash and the size row stays empty.
    const Texts now = current ? texts(*current) : Texts{"", "\u2013", ""};
    name_column(painter, font, row(1), pal.active_text, now.name);
    name_column(painter, small, row(2), GREY, now.size);

    // The strip, right-aligned.
    const StripLayout layout = strip_layout(width - LEFT_COLUMN);
    const bool focused = memory.has_focus(id);
    // Starts from the right edge, so spare width falls between the left column and the strip.
    float x = block.max.x - layout.total;
    for (std::size_t i = 0; i < COUNT; ++i) {
        const Rect cell{{x, block.min.y}, {x + layout.widths[i], block.max.y}};
        x = cell.max.x + CELL_GAP;
        const FilmFormat f = FilmFormat(i);
        const Texts t = texts(f);
        // All cells share the name "frame"; the pushed index is what makes their ids distinct.
        ImGui::PushID(int(i));
        const widgets::Response r = widgets::interact(ctx, widgets::id_of("frame"), cell, widgets::Sense::Click);
        ImGui::PopID();
        // Focus goes to the block's id rather than the cell's, so the arrow keys work after a
        // click.
        if (r.pressed) memory.request_focus(id);
        const std::string spoken = fmt::format("{}, {}", t.name, t.size);
        if (r.hovered) ImGui::SetTooltip("%s", spoken.c_str());
        // A click replaces a format chosen by an arrow key in the same frame. Hover counts only
        // while nothing has been chosen so far.
        if (r.clicked) out.picked.chosen = f;
        else if (r.hovered && !out.picked.chosen) out.picked.hovered = f;
        const bool selected = current && *current == f;
        widgets::access::node(ctx, r, ::window::Role::Item, spoken).selected = selected;
        const Color32 c = selected ? theme::accent_color() : r.hovered ? Color32{170, 170, 170, 255}
                                                                        : Color32{120, 120, 120, 255};
        // The base line is the bottom of the second row, leaving the third for the short name:
        // with ih 20 and sp 4 it is 44 below the block's top.
        const Rect frame = frame_rect(i, layout.scale, cell.center().x, block.min.y + 2.0f * ih + sp);
        // The filled shape uses the whole-pixel rectangle; the outline is inset by half a pixel so
        // that its 1-pixel line stays inside the same edges.
        if (selected) painter.AddRectFilled({frame.min.x, frame.min.y}, {frame.max.x, frame.max.y}, packed(c), 1.0f);
        else
            painter.AddRect({frame.min.x + 0.5f, frame.min.y + 0.5f}, {frame.max.x - 0.5f, frame.max.y - 0.5f}, packed(c),
                            1.0f, 0, 1.0f);
        decorate(painter, i, frame, c, selected);
        // The focus ring goes around the selected frame, so a focused picker without a common
        // format shows none. Its vertical margin is set per format.
        if (selected && focused) {
            const float m = FOCUS_MARGIN[i];
            painter.AddRect({frame.min.x - 3.5f, frame.min.y - m - 0.5f}, {frame.max.x + 3.5f, frame.max.y + m + 0.5f},
                            packed(pal.selection_stroke), 2.0f, 0, 1.0f);
        }
        const Vec2 size = widgets::text::measure(small, t.short_text);
        widgets::text::paint(painter, small, {cell.center().x - size.x / 2.0f, block.max.y - ih / 2.0f - size.y / 2.0f},
                             selected ? GREY_SELECTED : GREY, t.short_text);
    }
    // A cell earlier in the strip may have set the hover before a later one was clicked; clearing
    // it keeps the two results exclusive.
    if (out.picked.chosen) out.picked.hovered.reset();
    widgets::access::node(ctx, out.response, ::window::Role::Area, label);
    return out;
}

void format_separator(::window::Context& ctx) {
    (void)ctx;
    const float ih = widgets::interact_height();
    const float sp = ImGui::GetStyle().ItemSpacing.y;
    const Rect r = widgets::allocate({std::max(widgets::available_width(), 0.0f), ih});
    // Adding half a pixel after rounding centres the 1-pixel line on a pixel row: a top of 100
    // with sp 4 gives 106.5. The line's place does not depend on the reserved height.
    const float y = std::round(r.min.y - sp + 10.0f) + 0.5f;
    ImGui::GetWindowDrawList()->AddLine({r.min.x, y}, {r.max.x, y}, packed(Color32{52, 52, 52, 255}), 1.0f);
}

}  // namespace app::panel::format
