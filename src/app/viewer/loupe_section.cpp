/*
 * Draws the foldable loupe section and, while it is open, an area that shows part of the primary
 * photo enlarged. loupe_section first takes a pending open or fold request, then draws the header
 * with its menu, then the area, and last stores the area's physical size in the viewer state.
 * loupe_view lays the loupe's own render over the whole photo, both placed by the same mapping
 * from photo pixels to points, so they line up. A drag stores a new centre after this frame's
 * region is computed, so the picture follows one frame later.
 */
#include "app/viewer/loupe_section.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "app/shell/state.hpp"
#include "app/theme/theme.hpp"
#include "app/viewer/loupe.hpp"
#include "app/viewer/navigation.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/section.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"
#include "window/fonts.hpp"

namespace app::loupe {

namespace {

using window::Rect;
using window::Vec2;

ImVec2 im(Vec2 v) { return {v.x, v.y}; }

constexpr float MENU_TEXT = 12.0f;

// The picture drawn for photo rectangle (x0, y0)..(x1, y1) in the area.
Rect mapped(const Rect& area, const render::Region& region, float x0, float y0, float x1, float y1, float scale) {
    // With a region starting at x 100 and a scale of 0.5, photo x 0 lands 50 points left of the
    // area; the caller's clip rectangle cuts off what lies outside.
    return {area.min + Vec2{(x0 - region[0]) * scale, (y0 - region[1]) * scale},
            area.min + Vec2{(x1 - region[0]) * scale, (y1 - region[1]) * scale}};
}

// The primary photo, when it is the one in view.
const session::Photo* primary_in_view(const State& state) {
    // The primary and the loaded photo are separate state, so their paths are compared; otherwise
    // one photo's stored centre would be applied to another photo's picture.
    const session::Photo* p = state.session.primary();
    const auto& loaded = state.in_view.loaded;
    if (p == nullptr || !loaded || !file::same_path(p->path, loaded->path)) return nullptr;
    return p;
}

}  // namespace

void loupe_section(State& state, window::Context& ctx) {
    const window::Id id = widgets::id_of("loupe-section");
    section::Collapsing& fold = section::collapsing(ctx.memory(), id);
    // Taking the request also clears it, so it acts once and does not force the fold again on
    // later frames.
    if (auto request = std::exchange(state.viewer.loupe.request, std::nullopt)) {
        const bool open = *request == SectionRequest::Open;
        if (fold.open != open) {
            fold.open = open;
            ctx.request_repaint();
        }
    }
    const std::string title(i18n::text("loupe.title"));
    section::section_header(ctx, id, fold, title, std::nullopt, [&] {
        magnification_menu(state, ctx);
        if (widgets::keycap::VISIBLE.load()) {
            ImGui::SameLine();
            widgets::keycap::keycap(ctx, "L");
        }
    }, section::WIDENING);

    std::optional<std::array<float, 2>> size;
    if (fold.open) {
        // Item spacing is zero so that the gaps above and below the area are exactly SPACE points.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
        ImGui::Dummy({1.0f, SPACE});
        const Vec2 physical = loupe_view(state, ctx);
        size = std::array<float, 2>{physical.x, physical.y};
        ImGui::Dummy({1.0f, SPACE});
        ImGui::PopStyleVar();
    }
    // Written on every call, so folding the section clears the size left from when it was open.
    state.viewer.loupe.size = size;
}

void magnification_menu(State& state, window::Context& ctx) {
    Loupe& loupe = state.viewer.loupe;
    ImFont* font = ctx.fonts().get(window::PROPORTIONAL, MENU_TEXT);
    const std::string face = percent_label(loupe.magnification);
    // The font stays pushed until the end, so the popup's rows use it as well as the button.
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {6.0f, 4.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    if (ImGui::Button(face.c_str())) ImGui::OpenPopup("magnification");
    // The button's style is popped before the tooltip and the popup, which keep the toolkit's
    // usual padding and colours.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) {
        const std::string tip(i18n::text("loupe.magnification"));
        ImGui::SetTooltip("%s", tip.c_str());
    }
    if (ImGui::BeginPopup("magnification")) {
        for (float m : {1.0f, 2.0f}) {
            // Comparing floats exactly works here because 1 and 2 are exact; with another
            // magnification neither row is marked.
            if (ImGui::Selectable(percent_label(m).c_str(), loupe.magnification == m)) loupe.set_magnification(m);
        }
        ImGui::EndPopup();
    }
    ImGui::PopFont();
}

Vec2 loupe_view(State& state, window::Context& ctx) {
    const float p = ctx.pixels_per_point();
    const Vec2 size = area_size(ImGui::GetContentRegionAvail().x, ctx.screen_rect().height(), p);
    // Whole physical pixels: 150.3 points at 1.5 pixels per point give 225.45, rounded to 225.
    const Vec2 physical{std::round(size.x * p), std::round(size.y * p)};
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect area = Rect::from_min_size({at.x, at.y}, size);
    // The toolkit does not accept an invisible button of zero size, hence the minimum of 1 point.
    ImGui::InvisibleButton("loupe-area", {std::max(size.x, 1.0f), std::max(size.y, 1.0f)});
    widgets::access::last_item(ctx, window::Role::Area, i18n::text("loupe.title"));
    const bool hovered = ImGui::IsItemHovered();
    // With a threshold of 0 a press counts as a drag before the pointer moves, so the grabbing
    // cursor shows at once. The item stays active when the pointer leaves the area, so the drag
    // goes on there.
    const bool dragged = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f);

    ImDrawList& dl = *ImGui::GetWindowDrawList();
    dl.AddRectFilled(im(area.min), im(area.max),
                     theme::packed(theme::grey_of_lightness(state.preferences.viewer_lightness)));
    const session::Photo* primary = primary_in_view(state);
    if (primary == nullptr) return physical;

    Loupe& loupe = state.viewer.loupe;
    // The dereference relies on primary_in_view, which returns a photo only when one is loaded.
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
    // While a text field takes the keyboard, or the secondary has the focus, the O key must not
    // switch the picture; the two navigation flags below count regardless.
    const bool keyboard_free = !ImGui::GetIO().WantTextInput && !state.secondary_focused();
    const bool original = (keyboard_free && viewer::navigation::original_shown(ctx.input())) || nav.show_original ||
                          nav.original_held;
    // At 200 % on a display with 2 pixels per point this is 1, so one photo pixel spans one point,
    // which is two physical pixels.
    const float scale = loupe.magnification / p;  // points per photo pixel
    dl.PushClipRect(im(area.min), im(area.max), true);
    // Until the whole-photo render has a texture, the loaded photo's own texture stands in, so the
    // base need not wait for a render.
    const window::TextureHandle base =
        !original && state.in_view.whole && state.in_view.whole->texture ? state.in_view.whole->texture : shown.texture;
    if (base) {
        const Rect r = mapped(area, *region, 0.0f, 0.0f, w, h, scale);
        dl.AddImage(base->imgui_id(), im(r.min), im(r.max));
    }
    const auto& overlay = original ? state.in_view.loupe_original : state.in_view.loupe;
    if (overlay && overlay->texture) {
        // The overlay is placed by the region it was rendered for, not the current one, so during
        // a drag an older render still sits on the right part of the photo.
        const render::Region& g = overlay->region;
        const Rect r = mapped(area, *region, g[0], g[1], g[2], g[3], scale);
        dl.AddImage(overlay->texture->imgui_id(), im(r.min), im(r.max));
    }
    dl.PopClipRect();
    return physical;
}

}  // namespace app::loupe
