#include "app/viewer/loupe_section.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include <imgui.h>

#include "app/shell/state.hpp"
#include "app/theme/theme.hpp"
#include "app/viewer/loupe.hpp"
#include "app/viewer/navigation.hpp"
#include "app/widgets/keycap.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"
#include "window/fonts.hpp"

namespace app::loupe {

namespace {

using window::Rect;
using window::Vec2;

ImVec2 im(Vec2 v) { return {v.x, v.y}; }

window::Id section_id() { return window::id_of("loupe", "loupe-section"); }

float text_width(ImFont* font, float size, std::string_view text) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

// The picture drawn for photo rectangle (x0, y0)..(x1, y1) in the area.
Rect mapped(const Rect& area, const render::Region& region, float x0, float y0, float x1, float y1, float scale) {
    return {area.min + Vec2{(x0 - region[0]) * scale, (y0 - region[1]) * scale},
            area.min + Vec2{(x1 - region[0]) * scale, (y1 - region[1]) * scale}};
}

// The primary photo, when it is the one in view.
const session::Photo* primary_in_view(const State& state) {
    const session::Photo* p = state.session.primary();
    const auto& loaded = state.in_view.loaded;
    if (p == nullptr || !loaded || !file::same_path(p->path, loaded->path)) return nullptr;
    return p;
}

}  // namespace

bool section_open(State& state, window::Context& ctx) {
    bool& open = ctx.memory().get_or_insert(section_id(), false);
    if (auto request = std::exchange(state.viewer.loupe.request, std::nullopt)) open = *request == SectionRequest::Open;
    return open;
}

float loupe_strip(State& state, window::Context& ctx, const Rect& area) {
    const bool open = state.panel.shown && !state.panel.export_tab && section_open(state, ctx);
    if (!open) {
        state.viewer.loupe.size.reset();
        return 0.0f;
    }
    const float width = std::min(STRIP_WIDTH, std::max(area.width() / 2.0f, 0.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav;
    ImGui::SetNextWindowPos({area.max.x - width, area.min.y});
    ImGui::SetNextWindowSize({width, area.height()});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::packed(theme::PALETTE.panel_fill));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {STRIP_MARGIN, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("loupe", nullptr, flags);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    // The section sits at the strip's bottom, as it will in the side panel.
    const float inner = std::max(width - 2.0f * STRIP_MARGIN, 0.0f);
    const Vec2 loupe = area_size(inner, ctx.screen_rect().height(), ctx.pixels_per_point());
    const float section = HEADER_HEIGHT + SPACE + loupe.y + SPACE;
    ImGui::SetCursorScreenPos({area.max.x - width + STRIP_MARGIN, std::max(area.max.y - section, area.min.y)});
    loupe_section(state, ctx);
    ImGui::End();
    return width;
}

void loupe_section(State& state, window::Context& ctx) {
    bool& open = ctx.memory().get_or_insert(section_id(), false);
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 top = ImGui::GetCursorScreenPos();

    // The header: a click anywhere but on the menu folds or unfolds it.
    ImGui::PushID("loupe-section");
    ImGui::SetCursorScreenPos(top);
    if (ImGui::InvisibleButton("header", {std::max(width, 1.0f), HEADER_HEIGHT})) open = !open;
    ImGui::SetItemAllowOverlap();
    const bool hovered = ImGui::IsItemHovered();
    ImFont* font = ctx.fonts().get(window::PROPORTIONAL, TITLE_SIZE);
    const float mid = top.y + HEADER_HEIGHT / 2.0f;
    const ImU32 text = theme::packed(hovered ? theme::PALETTE.hovered_text : theme::PALETTE.text);
    // The chevron: down while open, right while closed.
    const Vec2 c{top.x + 5.0f, mid};
    if (open) dl.AddTriangleFilled({c.x - 4.0f, c.y - 2.0f}, {c.x + 4.0f, c.y - 2.0f}, {c.x, c.y + 3.0f}, text);
    else dl.AddTriangleFilled({c.x - 2.0f, c.y - 4.0f}, {c.x - 2.0f, c.y + 4.0f}, {c.x + 3.0f, c.y}, text);
    const std::string title(i18n::text("loupe.title"));
    dl.AddText(font, TITLE_SIZE, {top.x + 16.0f, mid - TITLE_SIZE * 0.6f}, text, title.c_str());

    float right = top.x + width;
    if (widgets::keycap::VISIBLE.load()) {
        right -= widgets::keycap::paint_key_lined(ctx, "L", {143, 143, 143, 255}, {72, 72, 72, 255}, right, mid) + 6.0f;
    }
    const std::string face = percent_label(state.viewer.loupe.magnification);
    const float face_w = text_width(font, TITLE_SIZE, face) + 12.0f;
    ImGui::SetCursorScreenPos({right - face_w, mid - 10.0f});
    magnification_menu(state, ctx);
    ImGui::PopID();

    std::optional<std::array<float, 2>> size;
    ImGui::SetCursorScreenPos({top.x, top.y + HEADER_HEIGHT});
    if (open) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
        ImGui::Dummy({1.0f, SPACE});
        const Vec2 physical = loupe_view(state, ctx);
        size = std::array<float, 2>{physical.x, physical.y};
        ImGui::Dummy({1.0f, SPACE});
        ImGui::PopStyleVar();
    }
    state.viewer.loupe.size = size;
}

void magnification_menu(State& state, window::Context& ctx) {
    Loupe& loupe = state.viewer.loupe;
    ImFont* font = ctx.fonts().get(window::PROPORTIONAL, TITLE_SIZE);
    const std::string face = percent_label(loupe.magnification);
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {6.0f, 4.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    if (ImGui::Button(face.c_str())) ImGui::OpenPopup("magnification");
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) {
        const std::string tip(i18n::text("loupe.magnification"));
        ImGui::SetTooltip("%s", tip.c_str());
    }
    if (ImGui::BeginPopup("magnification")) {
        for (float m : {1.0f, 2.0f}) {
            if (ImGui::Selectable(percent_label(m).c_str(), loupe.magnification == m)) loupe.set_magnification(m);
        }
        ImGui::EndPopup();
    }
    ImGui::PopFont();
}

Vec2 loupe_view(State& state, window::Context& ctx) {
    const float p = ctx.pixels_per_point();
    const Vec2 size = area_size(ImGui::GetContentRegionAvail().x, ctx.screen_rect().height(), p);
    const Vec2 physical{std::round(size.x * p), std::round(size.y * p)};
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect area = Rect::from_min_size({at.x, at.y}, size);
    ImGui::InvisibleButton("loupe-area", {std::max(size.x, 1.0f), std::max(size.y, 1.0f)});
    const bool hovered = ImGui::IsItemHovered();
    const bool dragged = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f);

    ImDrawList& dl = *ImGui::GetWindowDrawList();
    dl.AddRectFilled(im(area.min), im(area.max),
                     theme::packed(theme::grey_of_lightness(state.preferences.viewer_lightness)));
    const session::Photo* primary = primary_in_view(state);
    if (primary == nullptr) return physical;

    Loupe& loupe = state.viewer.loupe;
    const Loaded& shown = *state.in_view.loaded;
    const float w = shown.size[0];
    const float h = shown.size[1];
    const auto region = region_of({physical.x, physical.y}, loupe.magnification, loupe.centre_of(primary->id), w, h);
    if (!region) return physical;
    if (hovered) ctx.set_cursor(dragged ? window::Cursor::Grabbing : window::Cursor::Grab);
    if (dragged) {
        const ImVec2 delta = ImGui::GetIO().MouseDelta;
        loupe.set_centre(primary->id, dragged_centre(*region, {delta.x, delta.y}, p, loupe.magnification, w, h));
    }

    const auto& nav = state.viewer.navigation;
    const bool keyboard_free = !ImGui::GetIO().WantTextInput;
    const bool original = (keyboard_free && viewer::navigation::original_shown(ctx.input())) || nav.show_original ||
                          nav.original_held;
    const float scale = loupe.magnification / p;  // points per photo pixel
    dl.PushClipRect(im(area.min), im(area.max), true);
    const window::TextureHandle base =
        !original && state.in_view.whole && state.in_view.whole->texture ? state.in_view.whole->texture : shown.texture;
    if (base) {
        const Rect r = mapped(area, *region, 0.0f, 0.0f, w, h, scale);
        dl.AddImage(base->imgui_id(), im(r.min), im(r.max));
    }
    const auto& overlay = original ? state.in_view.loupe_original : state.in_view.loupe;
    if (overlay && overlay->texture) {
        const render::Region& g = overlay->region;
        const Rect r = mapped(area, *region, g[0], g[1], g[2], g[3], scale);
        dl.AddImage(overlay->texture->imgui_id(), im(r.min), im(r.max));
    }
    dl.PopClipRect();
    return physical;
}

}  // namespace app::loupe
