/*
 * Draws the photo list in a scrolling child window and turns what the mouse did there into
 * changes, in separate steps. Drawing lays out the rows in sight, paints each cell from the
 * session and the thumbnail store, and only notes clicks, removals and menu choices in an Outcome.
 * Carrying out applies that Outcome to the session after the loop over the cells has ended, so the
 * photos do not change under it. The thumbnail step works from the ids drawn, so it has to follow
 * the drawing.
 */
#include "app/list/browser.hpp"

#include <algorithm>
#include <cfloat>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/list/geometry.hpp"
#include "app/list/tile_tasks.hpp"
#include "app/workers/render/requests.hpp"
#include "app/shell/state.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/icon.hpp"
#include "film/stock.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"
#include "window/fonts.hpp"

namespace app::browser {

namespace {

using window::Color32;
using window::Rect;
using window::Vec2;

constexpr Color32 BOX_FILL{20, 20, 20, 255};            // a box without a picture
constexpr Color32 WARNING{255, 143, 0, 255};            // the theme's warning colour
constexpr float WARNING_SIZE = 14.0f;
constexpr Color32 UNKNOWN_ACCENT_DOT{236, 236, 236, 255};
constexpr Color32 FILM_SELECTED{195, 195, 195, 255};
constexpr Color32 FILM_HOVERED{165, 165, 165, 255};
constexpr Color32 FILM_AT_REST{143, 143, 143, 255};
constexpr float OUTLINE_WIDTH = 2.0f;
constexpr float SCROLLBAR = 8.0f;

ImVec2 im(Vec2 v) { return {v.x, v.y}; }
ImU32 paint(Color32 opaque) { return theme::packed(opaque); }

float width_of(ImFont* font, std::string_view text) {
    return font->CalcTextSizeA(TEXT_SIZE, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

std::string film_name(film::stock::Stock stock) {
    if (stock == film::stock::Stock::None) return std::string(i18n::text("stock.none"));
    return film::stock::name(stock);
}

// One line of a cell: 11 points, cut to the cell's width less 20, centred
// between the cell's edges.
void photo_cell(ImDrawList& dl, ImFont* font, std::string_view text, Color32 colour, float left, float right,
                float top) {
    if (text.empty()) return;
    // In a cell 142 points wide the line may take 142 − 20 = 122 points; the clamp stops a cell
    // narrower than the margin from asking for a negative width.
    const std::string line = fit_line(text, std::max(right - left - TEXT_MARGIN, 0.0f),
                                      [&](std::string_view t) { return width_of(font, t); });
    const float w = width_of(font, line);
    dl.AddText(font, TEXT_SIZE, {(left + right - w) / 2.0f, top}, paint(colour), line.data(),
               line.data() + line.size());
}

// The photo's picture: its list render, else the file's small copy.
window::TextureHandle picture(const State& state, const session::Photo& photo) {
    // A render slot can exist before its image or texture does, so each level is checked. A null
    // result makes paint_cell fill the box instead.
    if (const thumbs::Renders* r = state.thumbs.renders(photo.id); r && r->thumb && r->thumb->texture) {
        return r->thumb->texture;
    }
    const auto& entries = state.thumbs.entries();
    if (auto e = entries.find(photo.path); e != entries.end()) return e->second.small_texture;
    return nullptr;
}

// What the mouse did to one cell; browser() lets removed win over clicked.
struct CellInput {
    bool clicked = false;
    bool hovered = false;
    bool removed = false;
};

// Paints from back to front: background, picture, outline, badge, warning, texts, dot. Later draw
// commands cover earlier ones, so a badge painted before the picture would be hidden by it.
void paint_cell(State& state, window::Context& ctx, ImDrawList& dl, ImFont* font, const session::Photo& photo,
                const Rect& cell, bool hovered) {
    const session::Session& s = state.session;
    const bool selected = s.is_selected(photo.id);
    const Cell parts = cell_parts(cell);
    const Rect image = image_rect(parts.box, state.thumbs.size(photo.path));

    const Rect fill = cell.shrink(1.0f);
    if (selected) dl.AddRectFilled(im(fill.min), im(fill.max), paint(theme::PALETTE.selection_fill), 3.0f);
    else if (hovered) dl.AddRectFilled(im(fill.min), im(fill.max), paint(theme::PALETTE.hovered_weak_fill), 3.0f);

    if (const window::TextureHandle t = picture(state, photo)) {
        dl.AddImage(t->imgui_id(), im(image.min), im(image.max));
    } else {
        dl.AddRectFilled(im(parts.box.min), im(parts.box.max), paint(BOX_FILL));
    }
    if (s.primary_id == photo.id) {
        // A 2-point stroke outside the image grown by 1 point.
        const Rect line = image.expand(1.0f + OUTLINE_WIDTH / 2.0f);
        dl.AddRect(im(line.min), im(line.max), paint(theme::accent_color()), 0.0f, 0, OUTLINE_WIDTH);
    }
    if (auto n = s.variant_number(photo.id)) variant_badge(dl, font, image, *n);
    if (photo.problem) {
        icon::paint(ctx, dl, icon::WARNING, Rect::from_center_size(parts.box.center(), {WARNING_SIZE, WARNING_SIZE}),
                    WARNING);
    }

    const std::string name = photo.name();
    photo_cell(dl, font, name, selected ? theme::PALETTE.active_text : theme::PALETTE.text, cell.min.x, cell.max.x,
               parts.name_top);
    const Color32 film = selected ? FILM_SELECTED : hovered ? FILM_HOVERED : FILM_AT_REST;
    photo_cell(dl, font, film_name(photo.params.stock), film, cell.min.x, cell.max.x, parts.film_top);

    // A photo counts as changed when its settings differ from the session's new_params, and also
    // when it has a style, even if the settings are equal.
    if (!(photo.params == s.new_params) || photo.style) {
        dl.AddCircleFilled(im(parts.dot), DOT_RADIUS, paint(changed_dot_color()), 12);
    }
}

// The cell's interaction, remove button and photo menu; paints it.
CellInput cell(State& state, window::Context& ctx, ImFont* font, const session::Photo& photo, const Rect& rect,
               Outcome& out) {
    CellInput in;
    // The ids come from the photo and not from its place in the list, so a press or an open menu
    // stays with its photo when rows above it come or go.
    ImGui::PushID("photo");
    ImGui::PushID(reinterpret_cast<const void*>(std::uintptr_t(photo.id)));
    ImGui::SetCursorScreenPos(im(rect.min));
    // ImGui asserts that an invisible button has no zero side, hence at least 1 point each way in
    // a panel squeezed to nothing.
    in.clicked = ImGui::InvisibleButton("cell", im({std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f)}),
                                        ImGuiButtonFlags_MouseButtonLeft);
    widgets::access::last_item(ctx, window::Role::Item, state.session.label(photo)).selected =
        state.session.is_selected(photo.id);
    // The remove button is submitted later on top of this one; without the overlap permission the
    // cell would keep the hover and the button could not be pressed.
    ImGui::SetItemAllowOverlap();
    in.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenOverlapped);

    // The photo menu: a context menu of the cell, or a drop-down below it
    // while a request opened it.
    if (state.list.menu_request == photo.id) {
        ImGui::OpenPopup("popup");
        // The request is taken once, so OpenPopup is called for one frame only, while
        // menu_by_request remembers the drop-down placement for as long as the popup stays open.
        state.list.menu_request.reset();
        state.list.menu_by_request = photo.id;
    }
    const bool by_request = state.list.menu_by_request == photo.id;
    if (auto item = photo_menu::attach("popup", photo_menu::figures(state, photo.id), by_request, rect)) {
        out.menu = std::pair{photo.id, *item};
    }
    // Popup names are hashed with the current ID stack, so this test has to come before the PopID
    // calls; after them it would ask about another popup.
    if (by_request && !ImGui::IsPopupOpen("popup")) state.list.menu_by_request.reset();

    ImDrawList& dl = *ImGui::GetWindowDrawList();
    paint_cell(state, ctx, dl, font, photo, rect, in.hovered);

    const Rect image = image_rect(cell_parts(rect).box, state.thumbs.size(photo.path));
    // The button exists only while the pointer is over the image. AllowWhenBlockedByActiveItem
    // keeps the window hovered during a press; without it the button would not be submitted on the
    // release, which is when ImGui reports the click.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
        ImGui::IsMouseHoveringRect(im(image.min), im(image.max))) {
        in.removed = remove_button(ctx, image, photo.id);
    }
    ImGui::PopID();
    ImGui::PopID();
    return in;
}

}  // namespace

Color32 changed_dot_color() {
    const std::uint8_t accent = theme::CURRENT_ACCENT.load(std::memory_order_relaxed);
    // A value outside the known accents gets the same dot as White.
    if (accent == std::uint8_t(theme::Accent::White) || accent >= theme::ACCENT_COUNT) return UNKNOWN_ACCENT_DOT;
    return theme::accent_color();
}

// Paints into the current window's draw list, so the caller has to draw the image first or it
// would cover the button.
bool remove_button(window::Context& ctx, const Rect& image, session::PhotoId id) {
    const Rect r = remove_button_rect(image);
    const std::string_view name = i18n::text(i18n::plural_key("browser.remove", 1));
    ImGui::PushID("remove");
    ImGui::PushID(reinterpret_cast<const void*>(std::uintptr_t(id)));
    ImGui::SetCursorScreenPos(im(r.min));
    const bool clicked = ImGui::InvisibleButton("button", im(r.size()));
    const bool hovered = ImGui::IsItemHovered();
    widgets::access::last_item(ctx, window::Role::Button, name);
    ImGui::PopID();
    ImGui::PopID();
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%.*s", int(name.size()), name.data());
    }
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    dl.AddRectFilled(im(r.min), im(r.max), IM_COL32(0, 0, 0, hovered ? 230 : 160));
    const Vec2 c = r.center();
    // Two diagonals of an 8-point square about the centre form the cross.
    dl.AddLine(im(c - Vec2{4, 4}), im(c + Vec2{4, 4}), IM_COL32_WHITE, 1.5f);
    dl.AddLine(im(c + Vec2{-4, 4}), im(c + Vec2{4, -4}), IM_COL32_WHITE, 1.5f);
    return clicked;
}

void variant_badge(ImDrawList& dl, ImFont* font, const Rect& image, std::uint32_t n) {
    const std::string text = fmt::format("{}", n);
    // The box grows with the number's text, which is then centred in it, so a single digit sits in
    // the middle of the minimum width.
    const Rect r = badge_rect(image, width_of(font, text));
    dl.AddRectFilled(im(r.min), im(r.max), IM_COL32(0, 0, 0, 160));
    const ImVec2 s = font->CalcTextSizeA(TEXT_SIZE, FLT_MAX, 0.0f, text.c_str());
    dl.AddText(font, TEXT_SIZE, {r.center().x - s.x / 2.0f, r.center().y - s.y / 2.0f}, IM_COL32_WHITE, text.c_str());
}

Outcome browser(State& state, window::Context& ctx) {
    Outcome out;
    out.modifiers = ctx.input().modifiers;
    const session::Session& s = state.session;
    // Read and cleared in one go, so a reveal scrolls once and does not pull the list back when
    // the user scrolls away.
    const bool reveal = std::exchange(state.list.reveal_primary, false);
    const std::vector<session::PhotoId> ids = s.visible_ids();
    ImFont* font = ctx.fonts().get(window::PROPORTIONAL, TEXT_SIZE);

    // The scroll bar is decided from the whole width before the area opens,
    // so the columns and the scroll position of this frame are those of the
    // next (the toolkit would otherwise show it a frame late and move every row).
    const ImVec2 panel = ImGui::GetContentRegionAvail();
    // At 250 points two columns fit, but the 242 left beside a scroll bar hold only one; the
    // decision uses the 250-point layout, the drawing below the remaining width.
    const bool scrolls = Geometry::of(panel.x, ids.size()).height() > panel.y;
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, SCROLLBAR);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild("photos-scroll", {0.0f, 0.0f}, false,
                      ImGuiWindowFlags_NoNav |
                          (scrolls ? ImGuiWindowFlags_AlwaysVerticalScrollbar : ImGuiWindowFlags_NoScrollbar));
    // BeginChild has already taken these styles in; popping them here gives the cells, tooltips
    // and menus inside the ordinary ones.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);

    const float width = ImGui::GetContentRegionAvail().x;
    const Geometry g = Geometry::of(width, ids.size());
    // The cursor position already contains the scroll offset, so cell rectangles built on this
    // origin are screen positions.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float top = ImGui::GetScrollY();
    const float view = ImGui::GetWindowHeight();

    if (reveal && s.primary_id) {
        auto at = std::find(ids.begin(), ids.end(), *s.primary_id);
        if (at != ids.end()) {
            const Rect c = g.cell({0.0f, 0.0f}, std::size_t(at - ids.begin()));
            // Scrolls no further than needed: up to the cell's top edge, or down until its bottom
            // meets the view's. SetScrollY takes effect in the next frame, so this one still draws
            // the rows at the old position.
            if (c.min.y < top) ImGui::SetScrollY(c.min.y);
            else if (c.max.y > top + view) ImGui::SetScrollY(c.max.y - view);
        }
    }

    const Shown shown = shown_between(g, top, top + view);
    for (std::size_t i = shown.begin; i < shown.end; ++i) {
        // Noted before the lookup, so drawn may hold an id without a photo; update_thumbnails
        // looks each one up again and skips those.
        out.drawn.push_back(ids[i]);
        const session::Photo* photo = s.find(ids[i]);
        if (photo == nullptr) continue;  // gone meanwhile: its place stays empty
        const CellInput in = cell(state, ctx, font, *photo, g.cell({origin.x, origin.y}, i), out);
        if (in.removed) out.remove = photo->id;
        else if (in.clicked) out.clicked.push_back(photo->id);
    }
    // The content's whole height, so the scroll bar spans every row.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy({std::max(width, 1.0f), std::max(g.height(), 1.0f)});
    ImGui::EndChild();
    return out;
}

void carry_out(State& state, Platform& platform, const Outcome& outcome) {
    session::Session& s = state.session;
    if (outcome.remove) {
        s.remove_one(*outcome.remove);
        state.after_selection();
    } else {
        for (session::PhotoId id : outcome.clicked) {
            // A click on a photo that has since left the session must not make it primary or
            // selected.
            if (s.find(id) == nullptr) continue;
            // Shift is tested first, so Shift together with the command key extends.
            if (outcome.modifiers.shift) {
                s.extend_to(id);
            } else if (outcome.modifiers.command()) {
                s.toggle(id);
            } else {
                // The fields are written directly here, so the revision is advanced by hand along
                // with them.
                ++s.revision;
                s.selected = {id};
                s.primary_id = id;
                s.anchor = id;
            }
            state.after_selection();
        }
    }
    // Runs last, so the menu item meets the selection that the clicks have left.
    if (outcome.menu) photo_menu::carry_out(state, platform, outcome.menu->first, outcome.menu->second);
}

void update_thumbnails(State& state, std::span<const session::PhotoId> drawn) {
    std::vector<fs::path> paths;
    paths.reserve(drawn.size());
    for (session::PhotoId id : drawn) {
        const session::Photo* photo = state.session.find(id);
        if (photo == nullptr) continue;
        // Photos with a problem are listed too, since keep_linear_only drops the copies of files
        // that are not named here.
        paths.push_back(photo->path);
        if (!photo->problem) state.thumbs.want_small(photo->path);
        thumbs::Renders& renders = state.thumbs.renders_mut(id, photo->path);
        if (renders.thumb_sent == photo->params) continue;
        image_buf::SharedImage source = state.thumbs.small_source(photo->path);
        // Leaves thumb_sent as it was, so a later frame tries again once the copy has arrived.
        if (!source) continue;
        // Recorded on sending and not on the answer, or each frame in between would send the same
        // render again.
        renders.thumb_sent = photo->params;
        render::RenderJob job;
        job.tasks.push_back(tiles::list_task(state, *photo, std::move(source)));
        send_job(state, std::move(job));  // number 0: the viewer does not wait for list renders
    }
    state.thumbs.keep_linear_only(paths);
}

}  // namespace app::browser
