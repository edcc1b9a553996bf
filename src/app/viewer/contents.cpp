/*
 * Draws the viewer for one frame and gathers in an Asks what the frame must carry out afterwards.
 * contents() handles dropped files first, then picks one view in a fixed order: the grid of a
 * multiple selection, the primary photo's problem text, the empty drop area, a placeholder
 * picture, a lone spinner, or the loaded photo through single(). Within single() input comes
 * before painting, so a zoom or pan shows in the same frame, and the floating buttons come after
 * the photo so that they lie over it. Button clicks become commands in Asks, while zoom, split
 * position and the time a wait began live in state.viewer.navigation between frames.
 */
#include "app/styles_ui/applied.hpp"
#include "app/viewer/contents.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <variant>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/commands/command_table.hpp"
#include "app/viewer/cover.hpp"
#include "app/viewer/float.hpp"
#include "app/commands/built.hpp"
#include "app/workers/render/job.hpp"
#include "app/viewer/camera_line.hpp"
#include "app/shell/state.hpp"
#include "app/styles_ui/drop_text.hpp"
#include "app/theme/theme.hpp"
#include "app/viewer/layout.hpp"
#include "app/viewer/loupe.hpp"
#include "app/viewer/split_handle.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "file/file.hpp"
#include "film/stock.hpp"
#include "i18n/i18n.hpp"
#include "window/fonts.hpp"

namespace app::viewer {

namespace {

using window::Color32;
using window::Rect;
using window::Vec2;

ImVec2 im(Vec2 v) { return {v.x, v.y}; }
// ImGui blends straight alpha, so a premultiplied colour is converted before it is packed; packed
// unconverted, a translucent colour would come out too dark. opaque() below skips the conversion,
// which changes nothing at full alpha.
ImU32 paint(Color32 premultiplied) { return theme::packed(theme::straight(premultiplied)); }
ImU32 opaque(Color32 c) { return theme::packed(c); }

// Passing both ends of the view means the text needs no terminating zero. FLT_MAX sets no width
// limit, and a `wrap` of 0 keeps the text from wrapping.
Vec2 text_size(ImFont* font, float size, std::string_view text, float wrap = 0.0f) {
    ImVec2 s = font->CalcTextSizeA(size, FLT_MAX, wrap, text.data(), text.data() + text.size());
    return {s.x, s.y};
}

// One text centred on a point, wrapped at `wrap` points when above 0.
void centred_text(ImDrawList* dl, ImFont* font, float size, Vec2 centre, std::string_view text, ImU32 colour,
                  float wrap = 0.0f) {
    Vec2 s = text_size(font, size, text, wrap);
    // The same wrap width goes to the measuring and the drawing; with different ones the line
    // count could differ and the text would sit off centre.
    dl->AddText(font, size, {centre.x - s.x / 2.0f, centre.y - s.y / 2.0f}, colour, text.data(),
                text.data() + text.size(), wrap);
}

// None is not a film, so its label comes from the translated texts; the other stocks go by their
// own name.
std::string film_name(film::stock::Stock stock) {
    if (stock == film::stock::Stock::None) return std::string(i18n::text("stock.none"));
    return film::stock::name(stock);
}

// The tag over the photo, when it fits inside `clip`; a label to
// accessibility.
void tag(window::Context& ctx, ImDrawList* dl, ImFont* font, const Rect& region, bool right, std::string_view text,
         const Rect& clip, const std::array<Rect, 2>& avoid) {
    const float w = text_size(font, layout::TAG_FONT_SIZE, text).x;
    // With no box the function returns before both the accessibility label and the painting, so a
    // tag that is not drawn is not announced either.
    auto box = layout::tag_box(region, right, w, clip, avoid);
    if (!box) return;
    ctx.access().add(widgets::id_of(std::string("tag").append(text)), window::Role::Label, *box).label = text;
    dl->AddRectFilled(im(box->min), im(box->max), paint(layout::TAG_FILL));
    centred_text(dl, font, layout::TAG_FONT_SIZE, box->center(), text, IM_COL32_WHITE);
}

// The delayed spinner of a busy view: after SPINNER_DELAY of waiting, the
// dark square with the spinner in it; before, a repaint when it is due.
void delayed_spinner(State& state, window::Context& ctx, bool busy, Vec2 centre) {
    // The start of the wait lives in the navigation state and is shared by the placeholder, the
    // empty view and the loaded photo, so a wait goes on counting when one of them gives way to
    // another. A call with `busy` false ends it, which is why callers also call when nothing is
    // pending.
    auto& since = state.viewer.navigation.waiting_since;
    if (!busy) {
        since.reset();
        return;
    }
    if (!since) since = ctx.time();
    const double waited = ctx.time() - *since;
    if (waited <= layout::SPINNER_DELAY) {
        // The test above still counts a wait of exactly SPINNER_DELAY as too short, so the repaint
        // is asked for a millisecond past it. Without the request an idle window might not redraw
        // when the spinner falls due.
        ctx.request_repaint_after(layout::SPINNER_DELAY - waited + 0.001);
        return;
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    Rect box = layout::spinner_box(centre);
    dl->AddRectFilled(im(box.min), im(box.max), paint(layout::SPINNER_FILL), 12.0f);
    // spinner() asks for its own next repaint, so no timer is needed here once the square is up.
    spinner(ctx, centre, 28.0f, layout::SPINNER_COLOR);
}

// Files dropped on the window, and the veil over files dragged over it.
std::vector<std::filesystem::path> drop_target(window::Context& ctx, const Rect& rect, const Around& around) {
    const window::InputFrame& input = ctx.input();
    std::vector<std::filesystem::path> dropped;
    for (const auto& f : input.dropped_files) {
        // An entry without a path cannot be opened from disk and is left out.
        if (!f.path.empty()) dropped.push_back(f.path);
    }
    std::vector<std::filesystem::path> hovered;
    for (const auto& f : input.hovered_files) hovered.push_back(f.path);
    // Posed files stand in only when no real ones are over the window.
    if (hovered.empty()) hovered.assign(around.posed_drop.begin(), around.posed_drop.end());
    if (!hovered.empty()) {
        // The foreground list is painted above the windows, so the veil covers the viewer even
        // though contents() calls this before it draws the rest. The clip is the whole screen
        // rectangle and not that of the current window.
        ImDrawList* dl = ImGui::GetForegroundDrawList();
        dl->PushClipRect(im(ctx.screen_rect().min), im(ctx.screen_rect().max));
        dl->AddRectFilled(im(rect.min), im(rect.max), IM_COL32(0, 0, 0, 140));
        Rect inset = rect.shrink(6.0f);
        // A stroke straddles its path, so the path moves in by 1, half the 2-point width, to keep
        // the line within the inset rectangle.
        dl->AddRect(im(inset.min + Vec2{1, 1}), im(inset.max - Vec2{1, 1}), IM_COL32(222, 222, 222, 255), 8.0f, 0,
                    2.0f);
        ImFont* font = ctx.fonts().get(window::PROPORTIONAL, 18.0f);
        centred_text(dl, font, 18.0f, rect.center(), styles_ui::drop_text(hovered), IM_COL32_WHITE);
        dl->PopClipRect();
    }
    return dropped;
}

// Called after a view has painted itself, so the buttons lie on top. A click only queues a
// command; the shown flags read here are left as they are. The spinner-only view in contents() is
// the one that goes without these buttons.
void corner_buttons(State& state, window::Context& ctx, const Rect& rect, const Around& around, Asks& asks) {
    ImFont* font = ctx.fonts().get(window::PROPORTIONAL, float_::FONT_SIZE);
    const auto key = [&](std::string_view k) {
        return around.keycaps ? std::optional<std::string_view>(k) : std::nullopt;
    };
    // The list and panel buttons only once their parts are drawn: a button
    // that promises a list that is not there is a trap.
    bool any_visible = !state.session.list().empty();
    if (any_visible && commands::built(actions::ToggleList{})) {
        Rect r = float_::list_button(rect.min, around.keycaps);
        auto label = i18n::text(state.list.shown ? "viewer.hide_list" : "viewer.show_list");
        if (float_::list_toggle(ctx, font, r, state.list.shown, label, key("B")).clicked) {
            asks.commands.push_back(Command::ToggleList);
        }
    }
    // The panel button comes last, so returning here skips nothing else.
    if (!commands::built(actions::TogglePanel{})) return;
    Rect r = float_::panel_button(rect, around.keycaps);
    auto label = i18n::text(state.panel.shown ? "viewer.hide_panel" : "viewer.show_panel");
    if (float_::panel_toggle(ctx, font, r, state.panel.shown, label, key("D")).clicked) {
        asks.commands.push_back(Command::TogglePanel);
    }
}

void drop_area(State& state, window::Context& ctx, const Rect& rect, Asks& asks) {
    // The hit area comes before the painting because the colours below depend on whether it is
    // hovered.
    auto response = cover::open_area(ctx, rect, i18n::text("viewer.empty.drop"));
    if (response.hovered) ctx.set_cursor(window::Cursor::PointingHand);
    const float L = state.preferences.viewer_lightness;
    auto area = layout::drop_area(rect, L, response.hovered, theme::PALETTE.active_text);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    cover::paint_corners(*dl, area.box, area.corners, 1.0f);
    ImFont* big = ctx.fonts().get(window::PROPORTIONAL, 15.0f);
    ImFont* small = ctx.fonts().get(window::PROPORTIONAL, 13.0f);
    auto first = i18n::text("viewer.empty.drop");
    auto second = i18n::text("viewer.empty.choose");
    const float wrap = area.box.width();
    // Line heights 22 and 20: each wrapped line of the texts takes that much.
    const float lines1 = std::max(1.0f, std::round(text_size(big, 15.0f, first, wrap).y / 15.0f));
    // The measured height is the number of lines times the font size, so dividing gives the lines:
    // 26 points at size 13 are 2 lines, which then take 2 * 20 = 40 points. The lower bound of 1
    // keeps a line's room for a text that measures as nothing.
    const float lines2 = std::max(1.0f, std::round(text_size(small, 13.0f, second, wrap).y / 13.0f));
    const float h1 = lines1 * 22.0f;
    const float h2 = lines2 * 20.0f;
    const Vec2 c = area.box.center();
    // Both texts are centred as one block. With one first line and two second lines the block is
    // 22 + 40 = 62 high, so `top` is 31 above the centre; the first text is centred at top + 11
    // and the second at top + 42.
    const float top = c.y - (h1 + h2) / 2.0f;
    centred_text(dl, big, 15.0f, {c.x, top + h1 / 2.0f}, first, paint(area.first_line), wrap);
    centred_text(dl, small, 13.0f, {c.x, top + h1 + h2 / 2.0f}, second, paint(area.second_line), wrap);
    if (response.clicked) asks.commands.push_back(Command::Open);
}

void problem(State& state, window::Context& ctx, const Rect& rect, std::string_view text) {
    ImU32 colour = IM_COL32_BLACK;
    // The background lightness is the user's choice, so the theme's error colour serves only where
    // tone_of() answers Theme; otherwise the text turns plain white or black.
    switch (layout::tone_of(state.preferences.viewer_lightness)) {
        case layout::TextTone::Theme: colour = opaque(theme::PALETTE.error_text); break;
        case layout::TextTone::White: colour = IM_COL32_WHITE; break;
        case layout::TextTone::Black: colour = IM_COL32_BLACK; break;
    }
    ImFont* font = ctx.fonts().get(window::PROPORTIONAL, 13.0f);
    centred_text(ImGui::GetWindowDrawList(), font, 13.0f, rect.center(), text, colour);
}

// The photo's best small picture while it decodes: its film render for the
// grid or the list, else the file's mid or small copy. False when there is
// none, or the photo's size is not known yet.
bool placeholder(State& state, window::Context& ctx, const Rect& rect, const session::Photo& photo) {
    window::TextureHandle picture;
    // Sources are tried from best to last resort: the grid cell's render, the list thumbnail's
    // render, then the file's mid and small copies. The file's copies are looked at only when
    // neither render gave a texture.
    if (const thumbs::Renders* r = state.thumbs.renders(photo.id)) {
        if (r->cell) picture = r->cell->texture;
        else if (r->thumb) picture = r->thumb->texture;
    }
    const auto& entries = state.thumbs.entries();
    if (auto e = entries.find(photo.path); !picture && e != entries.end()) {
        picture = e->second.mid_texture ? e->second.mid_texture : e->second.small_texture;
    }
    auto size = state.thumbs.size(photo.path);
    // Nothing has been painted up to this point, so the caller may fall through to another view on
    // false. The zero checks also guard the divisions below.
    if (!picture || !size || (*size)[0] == 0 || (*size)[1] == 0) return false;
    // Fits the photo inside a margin of 16 points on each side. A 4000 x 3000 photo in an 832 x
    // 632 area gives 800 / 4000 = 0.2 and 600 / 3000 = 0.2, so it is drawn 800 x 600. The lower
    // bound of 1 keeps the scale positive in a tiny area.
    const float scale = std::min(std::max(rect.width() - 32.0f, 1.0f) / float((*size)[0]),
                                 std::max(rect.height() - 32.0f, 1.0f) / float((*size)[1]));
    const Rect shown = Rect::from_center_size(rect.center(), {float((*size)[0]) * scale, float((*size)[1]) * scale});
    ImGui::GetWindowDrawList()->AddImage(picture->imgui_id(), im(shown.min), im(shown.max));
    // Always busy here, since contents() only tries the placeholder while the photo is pending.
    delayed_spinner(state, ctx, true, rect.center());
    return true;
}

// The photo in view, its buttons and its render requests.
void single(State& state, window::Context& ctx, const Rect& rect, const Around& around, Asks& asks) {
    // The caller must have checked that a photo is loaded; this dereferences it without a test.
    const Loaded& shown = *state.in_view.loaded;
    navigation::Viewer& viewer = state.viewer.navigation;
    const float p = ctx.pixels_per_point();
    const Vec2 S{shown.size[0], shown.size[1]};
    const Vec2 area = rect.size();
    // Set anew each frame, since the area or the pixel density may have changed, and before
    // navigate() and the loupe pick, which reads the fit scale from it.
    viewer.frame = navigation::frame_of(area, p, S);

    // Input over the whole area; the buttons drawn later take the pointer
    // from it where they lie.
    ImGui::SetCursorScreenPos(im(rect.min));
    // ImGui does not accept an invisible button of zero size, hence the lower bound of 1.
    ImGui::InvisibleButton("viewer", im({std::max(area.x, 1.0f), std::max(area.y, 1.0f)}),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    ImGui::SetItemAllowOverlap();
    // The item queries speak of the last item submitted, so the id, click and drag are kept now,
    // before the menu and the floating buttons add items of their own. A drag threshold of 0
    // counts the first movement.
    const ImGuiID viewer_id = ImGui::GetItemID();
    const bool viewer_clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const bool viewer_dragged = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f);
    const session::Photo* menu_photo = state.session.primary();
    if (menu_photo != nullptr) {
        // The menu belongs to the primary photo of the session, which need not be the loaded one
        // while another is on its way. The id travels with the chosen item so the frame knows
        // which photo is meant.
        if (auto item = photo_menu::attach("popup", photo_menu::figures(state, menu_photo->id), false, rect)) {
            asks.menu = std::pair{menu_photo->id, *item};
        }
    }
    const ImGuiIO& io = ImGui::GetIO();
    navigation::NavInput nav;
    nav.hovered = ImGui::IsItemHovered();
    if (ImGui::IsMousePosValid()) nav.pointer = Vec2{io.MousePos.x, io.MousePos.y};
    // Wheel and double click count only while the pointer is over the photo. A drag is read
    // outside this block, so one begun on the photo goes on when the pointer leaves it.
    if (nav.hovered) {
        auto w = navigation::wheel(ctx.input(), area.y);
        nav.zoom_factor = w.zoom_factor;
        nav.scroll = w.scroll;
        nav.double_clicked = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    }
    nav.dragged = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f);
    nav.drag_delta = Vec2{io.MouseDelta.x, io.MouseDelta.y};
    navigation::ArrowPan arrows;
    // A focused control that steps its value with the arrows keeps them.
    if (viewer.zoomed() && around.keyboard_free && !ImGui::GetIO().WantTextInput && !ctx.memory().arrows_locked()) {
        arrows = navigation::arrow_pan(ctx.input(), area);
        if (arrows.repaint) ctx.request_repaint();
    }
    // Must run before the scale and centre are read for the painting below, or the photo would
    // trail the input by a frame.
    auto outcome = viewer.navigate(nav, rect, p, S, arrows.pan);
    if (outcome.cursor) ctx.set_cursor(*outcome.cursor);
    // While the loupe is open and the photo at fit, a click or a drag on it
    // picks the loupe's centre.
    // The pick waits for the buttons drawn over the photo: one of them that
    // takes the press takes it from the loupe.
    loupe::Loupe& lens = state.viewer.loupe;
    // Only worked out here; it is applied at the end of the function, once the buttons have had
    // their chance at the press.
    std::optional<loupe::Centre> loupe_pick;
    if (menu_photo != nullptr && !viewer.zoomed() && lens.view(menu_photo->id, S.x, S.y)) {
        if (nav.hovered) ctx.set_cursor(window::Cursor::Crosshair);
        if ((viewer_clicked || viewer_dragged) && nav.pointer) {
            loupe_pick = loupe::picked(*nav.pointer, rect.center(), p, viewer.frame->fit_scale, S.x, S.y);
        }
    }

    // Where the photo lies on screen.
    const float d = viewer.scale();
    const Vec2 centre = rect.center();
    // viewer.centre is the photo point shown at the middle of the area. The scale counts physical
    // pixels per photo pixel, and dividing by the pixel density turns that into points: at scale 1
    // and density 2, a photo point 100 pixels right of the centre lands 50 points right of the
    // middle.
    auto on_screen = [&](Vec2 photo_point) { return centre + (photo_point - viewer.centre) * (d / p); };
    const Rect screen{on_screen({0, 0}), on_screen(S)};
    // The part of the photo inside the viewer. Tags, the cut of the split and the camera line go
    // by it, so they follow the photo as it is zoomed or panned.
    const Rect visible = screen.intersect(rect);
    // original_held is what the Original button reported in the previous frame, because that
    // button is drawn further down.
    const bool original = (around.keyboard_free && navigation::original_shown(ctx.input())) ||
                          viewer.show_original || viewer.original_held;

    const session::Photo* primary = state.session.primary();
    const film::params::FilmParams own = primary ? primary->params : state.session.new_params;
    const style::library::Entry* hovered_style = styles_ui::hovered_entry(state);
    // What the viewer should be showing, with a hovered stock or style taken into account. It
    // names the film in the tags and tells below whether the render on screen is out of date.
    const film::params::FilmParams settings =
        state.viewer.hover.shown(own, state.preferences.defaults, hovered_style ? &hovered_style->style : nullptr);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Zoomed in, the photo reaches past the viewer; the clip keeps it off the neighbouring parts.
    dl->PushClipRect(im(rect.min), im(rect.max), true);
    auto image = [&](const window::TextureHandle& t, const Rect& r) {
        if (t) dl->AddImage(t->imgui_id(), im(r.min), im(r.max));
    };
    auto region_rect = [&](const render::Region& g) { return Rect{on_screen({g[0], g[1]}), on_screen({g[2], g[3]})}; };
    // Until a whole render exists the decoded photo stands in, so the area is not blank. When
    // zoomed, the detail render is laid over its own region, and the whole picture still fills
    // what lies outside that region.
    auto paint_rendered = [&] {
        image(state.in_view.whole ? state.in_view.whole->texture : shown.texture, screen);
        if (viewer.zoomed() && state.in_view.detail) {
            image(state.in_view.detail->texture, region_rect(state.in_view.detail->region));
        }
    };
    auto paint_original = [&] {
        image(shown.texture, screen);
        if (viewer.zoomed() && state.in_view.detail_original) {
            image(state.in_view.detail_original->texture, region_rect(state.in_view.detail_original->region));
        }
    };

    ImFont* tag_font = ctx.fonts().get(window::PROPORTIONAL, layout::TAG_FONT_SIZE);
    const auto avoid = layout::corner_buttons(rect, around.keycaps);
    const std::string original_text(i18n::text("viewer.original"));
    // Showing the original wins over the split; the split position stays stored and comes back
    // afterwards.
    if (original) {
        paint_original();
        tag(ctx, dl, tag_font, visible, false, original_text, visible, avoid);
    } else if (viewer.split) {
        paint_rendered();
        // The split is stored as a fraction of the viewer's width, not of the photo's: 0.25 in an
        // area from x = 100 to 900 puts the line at x = 300.
        const float x = rect.min.x + *viewer.split * area.x;
        // The render is already painted across the full width, so the original, clipped to the
        // left of the line, simply covers it there.
        dl->PushClipRect(im(rect.min), {x, rect.max.y}, true);
        paint_original();
        dl->PopClipRect();
        split_handle(ctx, rect, x, viewer.split);
        // The line may lie beside the photo. Clamping keeps both halves from turning inside out:
        // with the photo from 200 to 800 and the line at 100, the left half has no width and the
        // right half is the whole photo.
        const float cut = std::clamp(x, visible.min.x, visible.max.x);
        const Rect left{visible.min, {cut, visible.max.y}};
        const Rect right{{cut, visible.min.y}, visible.max};
        tag(ctx, dl, tag_font, left, false, original_text, left, avoid);
        tag(ctx, dl, tag_font, right, true, film_name(settings.stock), right, avoid);
    } else {
        paint_rendered();
        // Outside the split a tag appears only while a stock or style is hovered; a hovered stock
        // takes precedence.
        if (state.viewer.hover.stock) tag(ctx, dl, tag_font, visible, true, film_name(settings.stock), visible, avoid);
        else if (hovered_style) tag(ctx, dl, tag_font, visible, true, hovered_style->style.name, visible, avoid);
    }
    dl->PopClipRect();

    // Busy: a photo on its way, or no render of the film shown yet.
    bool busy = state.busy && state.in_view.pending.has_value();
    // The original needs no film render, so only the pending photo counts for it. Otherwise the
    // layer on screen must exist and carry the wanted stock. Only the stock is compared, so a
    // change to another setting does not bring up this spinner.
    if (!original) {
        const auto& layer = viewer.zoomed() && state.in_view.detail ? state.in_view.detail : state.in_view.whole;
        if (!layer || layer->stock != settings.stock) busy = true;
    }
    delayed_spinner(state, ctx, busy, centre);

    // The bottom row.
    ImFont* font = ctx.fonts().get(window::PROPORTIONAL, float_::FONT_SIZE);
    const auto key = [&](std::string_view k) {
        return around.keycaps ? std::optional<std::string_view>(k) : std::nullopt;
    };
    const std::string zoom_text = layout::zoom_label(viewer.zoom);
    const std::string original_label(i18n::text("viewer.original"));
    // The search button carries the Search command's key when it is a plain one.
    const commands::Command search = commands::of(actions::Search{});
    std::optional<std::string> search_shown = search.shortcut.shown();
    const bool search_plain = std::holds_alternative<commands::Plain>(search.shortcut.kind);
    // The widths are measured first because the whole row is laid out in one go. The zoom button
    // is at least 52 points wide, so short labels do not shrink it further.
    auto row = layout::bottom_row(rect, std::max(float_::menu_float_width(font, zoom_text, key("Z")), 52.0f),
                                  float_::text_float_width(font, original_label, key("O")), around.keycaps,
                                  around.keycaps && search_plain);
    const std::string zoom_label(i18n::text("viewer.zoom"));
    if (float_::menu_float_button(ctx, font, row.zoom, zoom_label, zoom_text, key("Z")).clicked) {
        ImGui::OpenPopup("zoom-menu");
    }
    // The pivot (0, 1) puts the popup's bottom left corner 4 points above the button, so the menu
    // opens upwards from the bottom row.
    ImGui::SetNextWindowPos(im({row.zoom.min.x, row.zoom.min.y - 4.0f}), ImGuiCond_Appearing, {0.0f, 1.0f});
    if (ImGui::BeginPopup("zoom-menu")) {
        for (const auto& entry : layout::zoom_menu()) {
            // The photo has already been painted with the old scale, so the chosen level shows
            // from the next frame.
            if (ImGui::Selectable(entry.label.c_str())) viewer.choose_zoom(entry.level);
        }
        ImGui::EndPopup();
    }
    // Shows at once while render jobs are unanswered, unlike the delayed spinner over the photo.
    if (state.in_view.jobs_sent != state.in_view.jobs_answered) {
        spinner(ctx, row.spinner, 14.0f, {220, 220, 220, 220});
    }
    // Stored for the next frame, which reads it when deciding whether to paint the original;
    // releasing the button sets it back to false.
    viewer.original_held =
        float_::text_float_button(ctx, font, row.original, original_label, original_label, key("O")).held;
    const std::string split_label(i18n::text("viewer.split"));
    if (float_::float_button(ctx, font, row.split, split_label, viewer.split.has_value(), key("Y"), float_::Icon::Split)
            .clicked) {
        asks.commands.push_back(Command::ToggleSplit);
    }
    std::string search_label(i18n::text("omnibox.title"));
    if (search_shown) search_label = fmt::format("{} ({})", search_label, *search_shown);
    // The cap is drawn only for a plain key; any shortcut text, plain or not, still appears in the
    // label above. The view points into search_shown, which must outlive the button call.
    const std::optional<std::string_view> search_key =
        around.keycaps && search_plain && search_shown ? std::optional<std::string_view>(*search_shown) : std::nullopt;
    // A button for a part of the window that is not built yet is left out:
    // it would look live and do nothing.
    if (commands::built(actions::Search{})) {
        asks.search_button = row.search;
        if (float_::float_button(ctx, font, row.search, search_label, around.search_open, search_key,
                                 float_::Icon::Search)
                .clicked)
            asks.commands.push_back(Command::Search);
    }
    if (shown.shot && state.preferences.show_shot) {
        ImFont* line_font = ctx.fonts().get(window::PROPORTIONAL, camera_line::FONT_SIZE);
        // Measures with the font and size used for drawing. layout() decides from these widths
        // which names fit, so another font here would misplace the line or let it overrun its row.
        auto measure = [&](std::string_view t) { return text_size(line_font, camera_line::FONT_SIZE, t).x; };
        auto line = camera_line::layout(*shown.shot, measure, row.shot_line, visible, centre.x,
                                      state.preferences.viewer_lightness, p);
        if (line.backdrop) dl->AddRectFilled(im(line.backdrop->min), im(line.backdrop->max), paint(line.backdrop_color), 4.0f);
        for (const auto& item : line.items) {
            if (item.chip) {
                // Half a point inwards on each side keeps the 1-point stroke inside the chip's
                // box.
                dl->AddRect(im(item.box.min + Vec2{0.5f, 0.5f}), im(item.box.max - Vec2{0.5f, 0.5f}),
                            paint(line.outline_color), 3.0f, 0, 1.0f);
                centred_text(dl, line_font, camera_line::FONT_SIZE, item.text_pos, item.text, paint(line.text_color));
            } else {
                Vec2 s = text_size(line_font, camera_line::FONT_SIZE, item.text);
                // A name's position marks its left end at mid-height, while AddText wants the top
                // left corner, so half the height comes off.
                dl->AddText(line_font, camera_line::FONT_SIZE, {item.text_pos.x, item.text_pos.y - s.y / 2.0f},
                            paint(line.text_color), item.text.c_str());
            }
        }
    }
    corner_buttons(state, ctx, rect, around, asks);
    // The viewer still being the active item means no button drawn since has taken the press. The
    // pick is set only when menu_photo is not null, so the dereference holds.
    if (loupe_pick && ImGui::GetActiveID() == viewer_id) lens.set_centre(menu_photo->id, *loupe_pick);
    asks.renders = true;
}

}  // namespace

void spinner(window::Context& ctx, Vec2 centre, float size, Color32 colour) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The 2 points taken off leave room for half the stroke. At size 28 the radius is 12 and the
    // stroke 2.8, so the arc reaches 13.4 of the 14 available.
    const float radius = size * 0.5f - 2.0f;
    // The fraction of the current second gives the angle, so no state is kept: at 0.25 s the arc
    // starts a quarter turn on.
    const float start = float(std::fmod(ctx.time(), 1.0) * 2.0 * M_PI);
    dl->PathArcTo(im(centre), radius, start, start + float(1.5 * M_PI), 24);
    dl->PathStroke(paint(colour), 0, std::max(2.0f, size / 10.0f));
    // Keeps the arc turning at about 30 frames a second when nothing else asks for a redraw. The
    // requests end once callers stop drawing it.
    ctx.request_repaint_after(1.0 / 30.0);
}

Asks contents(State& state, window::Context& ctx, const window::Rect& rect, const Around& around) {
    Asks asks;
    // Done ahead of the choice of view, so files can be dropped on any of them.
    asks.dropped = drop_target(ctx, rect, around);
    const session::Session& s = state.session;
    const session::Photo* primary = s.primary();
    // Two or more selected photos give the grid, unless the viewer was set to show one alone.
    const bool grid = s.selection().size() >= 2 && !state.viewer.solo;
    const in_view::InView& v = state.in_view;

    if (grid) {
        asks.grid = grid::grid(state, ctx, rect, around.keycaps, around.keyboard_free);
        asks.loupe_alone = true;
        corner_buttons(state, ctx, rect, around, asks);
    } else if (primary && primary->problem) {
        problem(state, ctx, rect, *primary->problem);
        corner_buttons(state, ctx, rect, around, asks);
    } else if (!v.loaded && s.list().empty()) {
        // Only with an empty list; when the list has photos but none is loaded, a later branch
        // shows the spinner.
        drop_area(state, ctx, rect, asks);
        corner_buttons(state, ctx, rect, around, asks);
    } else if (v.pending && state.busy && primary && file::same_path(*v.pending, primary->path) &&
               placeholder(state, ctx, rect, *primary)) {
        // The condition has already painted the picture: placeholder() stands last in it, so it
        // runs only when the pending photo is the primary one. When it returns false the branches
        // below take over.
        corner_buttons(state, ctx, rect, around, asks);
    } else if (!v.loaded) {
        // Nothing in view: a spinner once the wait for the photo is long enough.
        delayed_spinner(state, ctx, state.busy && v.pending.has_value(), rect.center());
    } else {
        // The loaded photo may still be the earlier one while another is pending; single() then
        // counts that as busy.
        single(state, ctx, rect, around, asks);
    }
    return asks;
}

}  // namespace app::viewer
