/*
 * Lays out the selected preset's result as a block of wrapped lines over a rounded fill.
 * result_card resolves the preset's options once and gives that same copy to the canvas picture
 * and to the text lines, so both describe one set of settings. The content is laid out before the
 * fill is drawn, because the fill's height is known only from the content. Nothing is kept here
 * between frames; folder checks go through the DiskLooks of the input, which may be null.
 */
#include "app/panel/export/card.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/widgets/icon.hpp"
#include "app/panel/export/texts.hpp"
#include "app/panel/export/ui_state.hpp"
#include "app/panel/export/tooltip.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/text.hpp"
#include "i18n/i18n.hpp"
#include "util/text.hpp"
#include "window/context.hpp"

namespace app::export_tab::card {

namespace {

using ::window::Color32;
using ::window::Rect;

constexpr Color32 WARNING{255, 143, 0, 255};
constexpr Color32 OUTLINE{56, 56, 56, 255};
constexpr Color32 NO_THUMBNAIL{20, 20, 20, 255};
constexpr float LINE_SIZE = 12.0f;

// A label wrapped at the card's inner edge, as the card's lines are.
void line(::window::Context& ctx, std::string_view text, Color32 colour, float size = LINE_SIZE) {
    const widgets::text::Style look = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, size);
    // The style may carry no font, so the push and the pop below are guarded by the same test and
    // must stay matched.
    if (look.font) ImGui::PushFont(look.font);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(colour));
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::PushTextWrapPos(window->WorkRect.Max.x - window->Pos.x);  // local to the window
    // Both ends are passed because a string_view need not end in a zero.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (look.font) ImGui::PopFont();
}

// The folder line: its icon, its short name, or the warning that it has gone.
void folder_line(::window::Context& ctx, const CardInput& input, const export_::options::ExportOptions& resolved) {
    const theme::Palette& pal = theme::PALETTE;
    const std::optional<std::filesystem::path> folder = resolved.folder_path();
    std::string_view glyph = icon::FOLDER;
    Color32 colour = pal.text;
    std::string text;
    // Three cases: the preset names no folder, its folder is there, or it has gone. With a null
    // disk the folder counts as present, so the warning needs an actual check that failed.
    if (!folder) {
        text = i18n::text("export_tab.where_original");
    } else if (input.disk == nullptr || input.disk->is_folder(*folder)) {
        text = folder_label(folder->string());
    } else {
        glyph = icon::WARNING;
        colour = WARNING;
        text = i18n::fill(i18n::text("export_tab.where_missing"), {{"folder", folder_label(folder->string())}});
    }
    const widgets::text::Style look = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, LINE_SIZE);
    const float room = widgets::available_width();
    // The icon is 12 points wide and centred 6 points in, so it ends at 12; the text starts at 16
    // and has the room less those 16.
    const std::string shown = widgets::text::elided(look, text, room - 16.0f);
    const ::window::Vec2 size = widgets::text::measure(look, shown);
    // At least 12 points high, so that the icon fits when the text is lower than that.
    const Rect r = widgets::allocate({room, std::max(12.0f, size.y)});
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    icon::paint(ctx, painter, glyph, Rect::from_center_size({r.min.x + 6.0f, r.center().y}, {12.0f, 12.0f}), colour);
    widgets::text::paint(painter, look, {r.min.x + 16.0f, r.center().y - size.y / 2.0f}, colour, shown);
    const widgets::Response hover = widgets::interact(ctx, widgets::id_of("card-folder"), r, widgets::Sense::Hover);
    // The line shows only a short label, so the tooltip gives the whole folder. With no folder set
    // it gives the photo's own, or nothing while that is unknown.
    if (hover.hovered) {
        if (resolved.folder) tooltip(*resolved.folder);
        else if (input.photo_folder) tooltip(util::text::lossy_utf8(input.photo_folder->string()));
    }
}

// Dereferences input.parts and input.preset without a test, so the caller must have found both
// present.
void lines(::window::Context& ctx, const CardInput& input, const export_::options::ExportOptions& resolved) {
    const theme::Palette& pal = theme::PALETTE;
    const export_::options::NameParts& parts = *input.parts;
    line(ctx, resolved.file_name(parts), pal.strong_text, ImGui::GetFontSize());
    // n leaves out the previewed photo: 3 selected photos give n = 2. The size line is for a
    // single photo, and a size of 0 × 0 leaves it out.
    if (input.photos >= 2) {
        const auto n = static_cast<long long>(input.photos - 1);
        line(ctx, i18n::fill(i18n::plural_key("export_tab.and_more", n), {{"n", n}}), pal.text);
    } else if (input.photos == 1 && (parts.size[0] != 0 || parts.size[1] != 0)) {
        line(ctx, size_line(resolved, parts.size[0], parts.size[1], input.space_name), pal.text);
    }
    folder_line(ctx, input, resolved);
    // An unticked preset gets neither of the lines about other presets.
    if (!input.preset->ticked) return;
    // A clash takes the place of the line naming the other ticked presets, so at most one of the
    // two is shown.
    if (input.same_file) {
        line(ctx, i18n::fill(i18n::text("export_tab.same_file_row"), {{"name", *input.same_file}}), WARNING);
        return;
    }
    std::vector<std::string> names;
    for (const Preset& p : input.ticked) names.push_back(p.name);
    if (auto also = also_line(names, input.preset->name)) line(ctx, *also, pal.text);
}

}  // namespace

// One scale serves both axes, so the canvas keeps its shape. For a layout 1080 wide, k = 80 ÷
// 1080, about 0.074, and a photo placed at x = 54 starts 4 points in. layout.width must not be
// zero.
void canvas_preview(::window::Context& ctx, const export_::instagram::Layout& layout, bool black,
                    const window::TextureHandle& thumbnail) {
    const float k = PREVIEW_WIDTH / float(layout.width);
    const Rect r = widgets::allocate({PREVIEW_WIDTH, float(layout.height) * k});
    widgets::interact(ctx, widgets::id_of("canvas-preview"), r, widgets::Sense::Hover);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.AddRectFilled({r.min.x, r.min.y}, {r.max.x, r.max.y},
                          theme::packed(black ? Color32{0, 0, 0, 255} : Color32{255, 255, 255, 255}));
    // The grey differs from both backgrounds, so the canvas's edge can be told from a black fill
    // as well as from a white one.
    painter.AddRect({r.min.x - 0.5f, r.min.y - 0.5f}, {r.max.x + 0.5f, r.max.y + 0.5f}, theme::packed(OUTLINE), 0.0f, 0, 1.0f);
    const ImVec2 lo{r.min.x + float(layout.x) * k, r.min.y + float(layout.y) * k};
    const ImVec2 hi{lo.x + float(layout.photo_width) * k, lo.y + float(layout.photo_height) * k};
    if (thumbnail) painter.AddImage(thumbnail->imgui_id(), lo, hi);
    else painter.AddRectFilled(lo, hi, theme::packed(NO_THUMBNAIL));
}

void result_card(::window::Context& ctx, const CardInput& input) {
    const theme::Palette& pal = theme::PALETTE;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const float width = widgets::available_width();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // Channel 1 takes the content and channel 0 the fill, which is added last yet lies underneath
    // after the merge. The split must be merged before the function ends, so no return may come in
    // between.
    painter.ChannelsSplit(2);
    painter.ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos({top.x + 10.0f, top.y + 8.0f});
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2.0f});
    {
        // Lives for this block only. The edge it is given lies 10 points inside the card's right
        // side, matching the inset on the left.
        widgets::RightEdge inner(top.x + width - 10.0f);
        if (!input.parts || input.preset == nullptr) {
            line(ctx, i18n::text("export_tab.no_photo"), pal.text);
        } else {
            const export_::options::ExportOptions resolved = input.preset->options.resolved();
            const auto [w0, h0] = input.parts->size;
            // The layout is computed from the photo's size, so a size of 0 × 0 shows the lines
            // alone.
            const bool picture = resolved.instagram && (w0 != 0 || h0 != 0);
            if (picture) {
                const auto layout = export_::instagram::Layout::make(resolved.canvas, w0, h0, resolved.border);
                canvas_preview(ctx, layout, resolved.background == export_::instagram::Background::Black,
                               input.thumbnail);
                ImGui::SameLine(0.0f, 4.0f);
            }
            // As a group the lines form one item beside the picture, and each new line starts at
            // the group's left edge instead of under the picture.
            ImGui::BeginGroup();
            lines(ctx, input, resolved);
            ImGui::EndGroup();
        }
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // EndGroup makes the whole group the last item, so this is the content's lowest point; the 8
    // points match the inset at the top.
    const float bottom = ImGui::GetItemRectMax().y + 8.0f;
    painter.ChannelsSetCurrent(0);
    painter.AddRectFilled(top, {top.x + width, bottom}, theme::packed(pal.faint_fill), 6.0f);
    painter.ChannelsMerge();
    // The layout goes back to the corner and takes the card as one item of its full size, so
    // whatever follows starts below the fill.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy({width, bottom - top.y});
}

}  // namespace app::export_tab::card
