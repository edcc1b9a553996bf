#include "app/viewer/cover.hpp"

#include <cstdio>
#include <cstdlib>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/viewer/layout.hpp"
#include "window/png.hpp"

namespace app::cover {

window::ColorImage decode(std::span<const std::uint8_t> bytes, Format format) {
    util::Result<window::ColorImage, std::string> image = util::fail(std::string("unknown format"));
    switch (format) {
        case Format::Png: image = window::decode_png(bytes); break;
    }
    if (!image) {
        std::fprintf(stderr, "kavrik: the images it decodes are compiled into the app (%s)\n", image.error().c_str());
        std::abort();
    }
    return std::move(image).value();
}

Response open_area(const window::Rect& rect, std::string_view label) {
    ImGui::SetCursorScreenPos(ImVec2(rect.min.x, rect.min.y));
    ImGui::PushID("open");
    ImGui::InvisibleButton(std::string(label).c_str(), ImVec2(std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f)));
    ImGui::PopID();
    Response r;
    r.hovered = ImGui::IsItemHovered();
    r.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return r;
}

void paint_corners(ImDrawList& painter, const window::Rect& box, window::Color32 color, float width) {
    for (const auto& s : viewer::layout::corner_marks(box)) {
        painter.AddLine(ImVec2(s.from.x, s.from.y), ImVec2(s.to.x, s.to.y), theme::packed(color), width);
    }
}

}  // namespace app::cover
