#include "app/widgets/keycap.hpp"

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/text.hpp"
#include "window/context.hpp"

namespace app::widgets::keycap {

float paint_key_lined(::window::Context& ctx, std::string_view key, ::window::Color32 text_colour,
                      ::window::Color32 outline, float right, float cy) {
    const text::Style font = text::style(ctx.fonts(), ::window::PROPORTIONAL, TEXT_SIZE);
    const ::window::Vec2 size = text::measure(font, key);
    const float width = box_width(size.x);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const ImVec2 lo(right - width, cy - 7.5f);
    const ImVec2 hi(right, cy + 7.5f);
    painter.AddRect({lo.x + 0.5f, lo.y + 0.5f}, {hi.x - 0.5f, hi.y - 0.5f}, theme::packed(outline), 3.0f, 0, 1.0f);
    text::paint(painter, font, {(lo.x + hi.x - size.x) / 2.0f, cy - size.y / 2.0f}, text_colour, key);
    return width;
}

}  // namespace app::widgets::keycap
