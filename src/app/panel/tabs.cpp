/*
 * Draws a strip of equal tabs with Dear ImGui and reports a click. The width is first split into
 * rounded edges; then each label gets an invisible button for input, while its fill and text are
 * painted straight into the window's draw list. No selection is kept here: the caller passes the
 * selected index and has to pass the clicked one back on a later call for it to show as selected.
 */
#include "app/panel/tabs.hpp"

#include <cmath>

#include <imgui.h>

#include "app/theme/theme.hpp"

namespace app::panel_frame {

std::pair<float, float> tab_edges(float width, std::size_t count, std::size_t i) {
    // Without this the division below would give infinity, and infinity times zero is not a
    // number.
    if (count == 0) return {0.0f, 0.0f};
    const float step = width / float(count);
    // Neighbours round the same product, so they share an edge with no gap or overlap: 100 points
    // over 3 tabs gives edges 0, 33, 67 and 100.
    return {std::round(step * float(i)), std::round(step * float(i + 1))};
}

std::optional<std::size_t> panel_tabs(window::Fonts& fonts, std::size_t selected, std::span<const std::string> labels) {
    constexpr float HEIGHT = 34.0f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    std::optional<std::size_t> clicked;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const auto [left, right] = tab_edges(width, labels.size(), i);
        const ImVec2 min(at.x + left, at.y);
        const ImVec2 max(at.x + right, at.y + HEIGHT);
        ImGui::SetCursorScreenPos(min);
        ImGui::PushID("panel_tab");
        ImGui::PushID(static_cast<int>(i));
        // ImGui asserts on a button of zero size, so a very narrow strip still gets 1 point per
        // tab.
        if (ImGui::InvisibleButton("tab", ImVec2(std::max(right - left, 1.0f), HEIGHT))) clicked = i;
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        ImGui::PopID();
        const bool on = i == selected;
        const window::Color32 fill = on ? window::Color32{30, 30, 30, 255}
                                        : (hovered ? window::Color32{36, 36, 36, 255} : window::Color32{20, 20, 20, 255});
        painter->AddRectFilled(min, max, theme::packed(fill));
        ImFont* font = fonts.get(window::PROPORTIONAL, window::Fonts::DEFAULT_SIZE);
        const std::string& text = labels[i];
        const ImVec2 size = font != nullptr ? font->CalcTextSizeA(window::Fonts::DEFAULT_SIZE, FLT_MAX, 0.0f, text.c_str())
                                            : ImGui::CalcTextSize(text.c_str());
        const std::uint32_t colour = on ? IM_COL32_WHITE : theme::packed(theme::PALETTE.weak_text);
        painter->AddText(font, window::Fonts::DEFAULT_SIZE,
                         ImVec2(min.x + (right - left - size.x) / 2.0f, min.y + (HEIGHT - size.y) / 2.0f), colour,
                         text.c_str());
    }
    // The loop moved the cursor to each tab. Putting it back and reserving the whole strip as one
    // item makes the next item land below it.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(width, HEIGHT));
    return clicked;
}

}  // namespace app::panel_frame
