/*
 * Shows the selected photos side by side in the viewer and keeps their renders up to date. Each
 * cell drawn reports its size in pixels; request_cells derives an output size from that and sends
 * a render when the settings or the size differ from the last one sent. Input is only collected in
 * the Outcome while drawing. carry_out applies it and has to run after each drawn frame, even
 * without clicks, because it also hands the state of the Original button on to the next frame.
 */
#include "app/styles_ui/applied.hpp"
#include "app/list/grid.hpp"

#include <algorithm>
#include <cfloat>
#include <string>

#include <imgui.h>

#include "app/list/browser.hpp"
#include "app/list/tile_tasks.hpp"
#include "app/shell/state.hpp"
#include "app/theme/theme.hpp"
#include "app/viewer/contents.hpp"
#include "app/viewer/float.hpp"
#include "app/viewer/layout.hpp"
#include "app/viewer/navigation.hpp"
#include "app/widgets/access.hpp"
#include "app/workers/render/requests.hpp"
#include "i18n/i18n.hpp"
#include "window/fonts.hpp"

namespace app::grid {

namespace {

using window::Color32;
using window::Rect;
using window::Vec2;

constexpr float PROBLEM_SIZE = 11.0f;
constexpr float MORE_SIZE = 15.0f;
constexpr float BADGE_TEXT = 11.0f;

ImVec2 im(Vec2 v) { return {v.x, v.y}; }
ImU32 paint(Color32 c) { return theme::packed(c); }

void centred_text(ImDrawList& dl, ImFont* font, float size, Vec2 centre, std::string_view text, ImU32 colour) {
    // Measuring and drawing both pass the end pointer, as a string_view need not end in a zero
    // byte.
    const ImVec2 s = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    dl.AddText(font, size, {centre.x - s.x / 2.0f, centre.y - s.y / 2.0f}, colour, text.data(),
               text.data() + text.size());
}

// Text over the viewer's grey: the given colour below L 25, white below 50, black from 50.
ImU32 over_background(float L, Color32 dark) {
    switch (viewer::layout::tone_of(L)) {
        case viewer::layout::TextTone::Theme: return paint(dark);
        case viewer::layout::TextTone::White: return IM_COL32_WHITE;
        case viewer::layout::TextTone::Black: return IM_COL32_BLACK;
    }
    // Reached only by a tone value outside the three cases.
    return IM_COL32_WHITE;
}

// The largest rectangle of the photo's proportions that fits, centred in the cell: 6000 × 4000 in
// a 300 × 300 cell gives a scale of 0.05 and 300 × 200. Without a usable size the whole cell is
// returned, which also keeps zero out of the divisions.
Rect picture_rect(const State& state, const session::Photo& photo, const Rect& cell) {
    auto size = state.thumbs.size(photo.path);
    if (!size || (*size)[0] == 0 || (*size)[1] == 0) return cell;
    const float w = float((*size)[0]);
    const float h = float((*size)[1]);
    const float scale = std::min(cell.width() / w, cell.height() / h);
    return Rect::from_center_size(cell.center(), {w * scale, h * scale});
}

// The texture of a cell: the file's copies when the original is shown,
// else its grid render, its list render, then the copies.
window::TextureHandle cell_texture(const State& state, const session::Photo& photo, bool original) {
    const auto& entries = state.thumbs.entries();
    auto e = entries.find(photo.path);
    // Prefers the mid copy's texture and falls back to the small one while there is none; the
    // result may still be null, and photo_cell then fills the rectangle.
    auto copy = [&]() -> window::TextureHandle {
        if (e == entries.end()) return nullptr;
        return e->second.mid_texture ? e->second.mid_texture : e->second.small_texture;
    };
    if (original) return copy();
    if (const thumbs::Renders* r = state.thumbs.renders(photo.id)) {
        // The list's render stands in until the first grid render has a texture, so the cell shows
        // the photo's own settings as early as possible.
        if (r->cell && r->cell->texture) return r->cell->texture;
        if (r->thumb && r->thumb->texture) return r->thumb->texture;
    }
    return copy();
}

void photo_cell(State& state, window::Context& ctx, const session::Photo& photo, const Rect& cell, bool original,
                Outcome& out) {
    const session::Session& s = state.session;
    const float L = state.preferences.viewer_lightness;
    const std::string label = s.label(photo);

    ImGui::PushID("cell");
    ImGui::PushID(reinterpret_cast<const void*>(std::uintptr_t(photo.id)));
    ImGui::SetCursorScreenPos(im(cell.min));
    const bool clicked =
        ImGui::InvisibleButton("button", im({std::max(cell.width(), 1.0f), std::max(cell.height(), 1.0f)}));
    // IsItemHovered refers to the last item submitted, so it is read here, before the menu is
    // attached.
    const bool hovered = ImGui::IsItemHovered();
    // Named with the label (empty once the photo has vanished).
    widgets::access::last_item(ctx, window::Role::Item, label);
    if (auto item = photo_menu::attach("popup", photo_menu::figures(state, photo.id), false, cell)) {
        out.menu = std::pair{photo.id, *item};
    }
    ImGui::PopID();
    ImGui::PopID();
    // The label goes through "%s" because a percent sign in it would otherwise be read as a
    // format.
    if (hovered && !label.empty()) ImGui::SetTooltip("%s", label.c_str());
    // ImGui reports a double-click on the second press, but a button click on the release. The
    // first release has therefore already arrived as a click in an earlier frame, and both make
    // the same photo primary. Only the first cell to report either kind is kept in a frame.
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        if (!out.double_clicked) out.double_clicked = photo.id;
    } else if (clicked && !out.clicked) {
        out.clicked = photo.id;
    }

    ImDrawList& dl = *ImGui::GetWindowDrawList();
    // The 3-point margin leaves room for the primary outline, which is 2 points wide and centred 2
    // points outside the image, so it reaches 3 points out. The clip also cuts a long problem text
    // at the cell's edge.
    dl.PushClipRect(im(cell.expand(3.0f).min), im(cell.expand(3.0f).max), true);
    const Rect image = picture_rect(state, photo, cell);
    if (const window::TextureHandle t = cell_texture(state, photo, original)) {
        dl.AddImage(t->imgui_id(), im(image.min), im(image.max));
    } else {
        dl.AddRectFilled(im(image.min), im(image.max), paint(EMPTY_CELL));
    }
    if (s.primary_id == photo.id) {
        const Rect line = image.expand(2.0f);
        // Dark on a light viewer and light on a dark one; a lightness of exactly 50 gets the light
        // line.
        dl.AddRect(im(line.min), im(line.max), L > 50.0f ? IM_COL32(24, 24, 24, 255) : IM_COL32(222, 222, 222, 255),
                   0.0f, 0, 2.0f);
    }
    ImFont* small = ctx.fonts().get(window::PROPORTIONAL, BADGE_TEXT);
    if (auto n = s.variant_number(photo.id)) browser::variant_badge(dl, small, image, *n);
    if (photo.problem) {
        ImFont* font = ctx.fonts().get(window::PROPORTIONAL, PROBLEM_SIZE);
        centred_text(dl, font, PROBLEM_SIZE, cell.center(), *photo.problem, over_background(L, {255, 143, 0, 255}));
    }
    dl.PopClipRect();
    // The longer side in physical pixels, for request_cells: a 300 × 200 cell at 2 pixels per
    // point reports 600.
    out.cells.push_back({photo.id, ctx.pixels_per_point() * std::max(cell.width(), cell.height())});
}

}  // namespace

std::vector<session::PhotoId> shown_ids(const State& state) {
    std::vector<session::PhotoId> ids;
    for (const session::Photo* p : state.session.selection()) ids.push_back(p->id);
    return ids;
}

float cell_aspect(const State& state, session::PhotoId photo) {
    const session::Photo* p = state.session.find(photo);
    // A photo that has gone still gets a shape, so grid() keeps one aspect per id and the
    // rectangles stay in step with the ids.
    if (p == nullptr) return DEFAULT_ASPECT;
    return aspect_of(state.thumbs.size(p->path));
}

Outcome grid(State& state, window::Context& ctx, const window::Rect& viewer, bool keycaps, bool keyboard_free) {
    Outcome out;
    const std::vector<session::PhotoId> ids = shown_ids(state);
    const Cells cells = cells_for(ids.size());
    std::vector<float> aspects;
    for (std::size_t i = 0; i < cells.photos; ++i) aspects.push_back(cell_aspect(state, ids[i]));
    // The tile for the photos that do not fit is laid out last, after one aspect per photo, which
    // is why rects[i] belongs to ids[i] and rects.back() to this tile.
    if (cells.more > 0) aspects.push_back(DEFAULT_ASPECT);
    const std::vector<Rect> rects = layout(aspects, viewer.shrink(MARGIN));

    const auto& nav = state.viewer.navigation;
    // Three sources, and one is enough: the key, when the keyboard is free; the lasting switch;
    // and the button, whose held state was stored by carry_out after the previous frame.
    const bool original =
        (keyboard_free && viewer::navigation::original_shown(ctx.input())) || nav.show_original || nav.original_held;
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    dl.PushClipRect(im(viewer.min), im(viewer.max), true);
    for (std::size_t i = 0; i < cells.photos; ++i) {
        const session::Photo* photo = state.session.find(ids[i]);
        if (photo == nullptr) continue;
        photo_cell(state, ctx, *photo, rects[i], original, out);
    }
    if (cells.more > 0) {
        const auto n = static_cast<long long>(cells.more);
        const std::string text = i18n::fill(i18n::plural_key("viewer.grid_more", n), {{"n", n}});
        ImFont* font = ctx.fonts().get(window::PROPORTIONAL, MORE_SIZE);
        centred_text(dl, font, MORE_SIZE, rects.back().center(), text,
                     over_background(state.preferences.viewer_lightness, {165, 165, 165, 255}));
    }
    dl.PopClipRect();

    // Comes after the cells so that it is painted above them. Its result goes into the Outcome and
    // changes the pictures from the next frame on.
    out.original_held = grid_original_button(ctx, viewer, keycaps);
    const auto& v = state.in_view;
    // The spinner turns while a numbered job is still unanswered.
    if (v.jobs_sent != v.jobs_answered) {
        viewer::spinner(ctx, {viewer.min.x + 24.0f, viewer.max.y - 24.0f}, SPINNER_SIZE, {220, 220, 220, 220});
    }
    return out;
}

void request_cells(State& state, const std::vector<Laid>& cells) {
    for (const Laid& laid : cells) {
        const session::Photo* photo = state.session.find(laid.photo);
        if (photo == nullptr) continue;
        thumbs::Thumbs& t = state.thumbs;
        // No copies are requested for a photo with a problem, but one that is already there is
        // still rendered below.
        if (!photo->problem) {
            t.want_mid(photo->path);
            t.want_small(photo->path);
        }
        const style::library::Entry* hovered_style = styles_ui::hovered_entry(state);
        // The settings to render may come from the style under the pointer, so a preview changes
        // the request without touching the photo's own params.
        const film::params::FilmParams shown = state.viewer.hover.shown(
            photo->params, state.preferences.defaults, hovered_style ? &hovered_style->style : nullptr);
        image_buf::SharedImage source;
        // Uses the mid copy when it has been loaded, otherwise the small one, so a first render
        // need not wait for the mid copy.
        if (auto e = t.entries().find(photo->path); e != t.entries().end() && e->second.mid) {
            source = e->second.mid;
            t.touch_mid(photo->path);
        } else {
            source = t.small_source(photo->path);
        }
        // cell_sent stays as it was, so a later call tries again once a copy is there.
        if (!source) continue;
        const auto out = output_size(render_side(laid.pixels), {source->width, source->height});
        thumbs::Renders& slot = t.renders_mut(photo->id, photo->path);
        // The size is compared along with the settings. A resized cell, or a source whose
        // dimensions lead to another output size, is rendered again even when the settings are the
        // same.
        const thumbs::CellSent wanted{shown, out};
        if (slot.cell_sent == wanted) continue;
        // Stored before the answer comes, or each frame until then would send the same job again.
        slot.cell_sent = wanted;
        render::RenderJob job;
        job.tasks.push_back(tiles::cell_task(state, *photo, std::move(source), out, shown));
        // Takes a real number, unlike the list's renders, which keep 0 so that the viewer does not
        // wait for them.
        job.number = next_job(state);
        send_job(state, std::move(job));
    }
}

void carry_out(State& state, Platform& platform, const Outcome& outcome) {
    session::Session& s = state.session;
    if (outcome.clicked) {
        ++s.revision;
        // The selection may have changed since the cell was drawn, and the primary photo must stay
        // one of the selected.
        if (s.is_selected(*outcome.clicked)) s.primary_id = *outcome.clicked;
        state.after_selection();
    }
    if (outcome.double_clicked) {
        ++s.revision;
        const session::PhotoId id = *outcome.double_clicked;
        if (s.is_selected(id)) s.primary_id = id;
        // Set before after_selection(), so that call already sees the new solo together with the
        // new primary photo.
        state.viewer.solo = id;
        state.after_selection();
    }
    // Written on every call, false included; that is how letting go of the button brings the
    // edited pictures back.
    state.viewer.navigation.original_held = outcome.original_held;
    if (outcome.menu) photo_menu::carry_out(state, platform, outcome.menu->first, outcome.menu->second);
}

// Looks only at the photos that have a cell; those counted in the "more" tile are ignored, and so
// are photos with a problem. With nothing selected, the job counts alone decide.
bool ready(const State& state) {
    const std::vector<session::PhotoId> ids = shown_ids(state);
    const Cells cells = cells_for(ids.size());
    for (std::size_t i = 0; i < cells.photos; ++i) {
        const session::Photo* photo = state.session.find(ids[i]);
        if (photo == nullptr || photo->problem) continue;
        const auto& entries = state.thumbs.entries();
        auto e = entries.find(photo->path);
        if (e == entries.end() || e->second.small_asked || e->second.mid_asked) return false;  // copies on their way
        const thumbs::Renders* r = state.thumbs.renders(photo->id);
        // The render on show must have been made with the settings last sent. An older picture is
        // not enough, even though the cell has something to draw.
        if (r == nullptr || !r->cell || !r->cell_sent || r->cell_shown != r->cell_sent->params) return false;
    }
    // The counts also cover jobs that the test per cell does not notice, since that test compares
    // settings and not sizes.
    return state.in_view.jobs_answered == state.in_view.jobs_sent;
}

bool grid_original_button(window::Context& ctx, const window::Rect& viewer, bool keycaps) {
    ImFont* font = ctx.fonts().get(window::PROPORTIONAL, float_::FONT_SIZE);
    const std::string label(i18n::text("viewer.original"));
    const std::string tip(i18n::text("viewer.original_tip"));
    const std::optional<std::string_view> key = keycaps ? std::optional<std::string_view>("O") : std::nullopt;
    // Measured with the same label and key that are drawn below, so the rectangle also fits the
    // keycap when there is one.
    const float w = float_::text_float_width(font, label, key);
    const Vec2 corner = viewer.max - Vec2{float_::INSET, float_::INSET};
    const Rect rect{corner - Vec2{w, float_::HEIGHT}, corner};
    // Returns whether the button is being held, not whether it was clicked: the original shows
    // only during the press.
    return float_::text_float_button(ctx, font, rect, tip, label, key).held;
}

}  // namespace app::grid
