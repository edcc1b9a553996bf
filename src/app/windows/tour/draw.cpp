/*
 * Paints one frame of the tour: the photo at the left, then the step's title, text, credit line
 * and buttons in a column beside it. `paint` works from the column's top and bottom edges inward,
 * so the scrolled text gets the height left between the title and the credit line. Photos, body
 * words and the credit go straight to the draw list, with ImGui items added where something must
 * be clicked or take up room. What the user pressed comes back in Painted for the caller to act
 * on; the tour itself is written to only to keep its textures.
 */
#include "app/windows/tour/draw.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/viewer/cover.hpp"
#include "app/widgets/alert_buttons.hpp"
#include "app/windows/tour/markup.hpp"
#include "app/windows/tour/photos.hpp"
#include "i18n/i18n.hpp"

namespace app::tour {

namespace {

constexpr float LINE = 21.5f;     // the text's row height
constexpr float TEXT_SIZE = 14.0f;
constexpr float CAP_SIZE = 11.5f;
constexpr float ROUNDING = 14.0f;
constexpr std::uint32_t BRIGHT = IM_COL32(240, 240, 240, 255);
constexpr std::uint32_t PLAIN = IM_COL32(165, 165, 165, 255);
constexpr std::uint32_t DIM = IM_COL32(143, 143, 143, 255);

ImVec2 im(window::Vec2 v) { return {v.x, v.y}; }

std::uint32_t faded(std::uint32_t colour, float opacity) {
    // Scales the alpha already in the colour and keeps the other channels: 255 at 0.5 opacity
    // gives 128.
    const auto alpha = std::uint32_t(std::lround(float((colour >> IM_COL32_A_SHIFT) & 0xFF) * std::clamp(opacity, 0.0f, 1.0f)));
    return (colour & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT);
}

ImVec2 measure(ImFont* font, float size, std::string_view text) {
    // Without a font the current one is measured at its own size and `size` is ignored.
    if (font == nullptr) return ImGui::CalcTextSize(text.data(), text.data() + text.size());
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

// The width of an alert button: its label and the toolkit's padding, at least `min`.
float button_width(std::string_view label, window::Vec2 min) {
    // Measured with the current font, so it holds only while the button is drawn with that same
    // font.
    const float text = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
    return std::max(min.x, text + 2.0f * ImGui::GetStyle().FramePadding.x);
}

// Loads a photo at its first use and keeps it in the tour. A failed load leaves the slot empty, so
// the next call tries again and paint_photo draws nothing meanwhile.
const window::TextureHandle& texture(window::Context& ctx, Tour& tour, std::size_t i) {
    window::TextureHandle& slot = tour.textures[i];
    if (!slot) {
        auto made = ctx.textures().load(fmt::format("tour-{}", i), cover::decode(photos()[i].jpeg, cover::Format::Jpeg));
        if (made) slot = std::move(*made);
    }
    return slot;
}

// The photo filling `area`, its two left corners rounded like the modal's.
void paint_photo(ImDrawList& painter, const window::Rect& area, const window::TextureHandle& tex, float opacity) {
    if (!tex || opacity <= 0.0f) return;
    const window::Rect uv = fill_uv(area.width() / area.height(), float(tex->width()) / float(tex->height()));
    painter.AddImageRounded(tex->imgui_id(), im(area.min), im(area.max), im(uv.min), im(uv.max),
                            faded(IM_COL32_WHITE, opacity), ROUNDING,
                            ImDrawFlags_RoundCornersTopLeft | ImDrawFlags_RoundCornersBottomLeft);
}

// The credit line: "Photo by ", the author (a link), " · " and the film.
std::optional<std::string> credit(window::Context& ctx, const Photo& photo, const window::Rect& line, float opacity) {
    ImFont* font = ctx.fonts().get(window::PROPORTIONAL, 12.0f);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const std::string by = fmt::format("{} ", i18n::text("tour.photo_by"));
    const std::string film = fmt::format(" · {}", photo.film);
    const float y = line.min.y + (line.height() - measure(font, 12.0f, by).y) / 2.0f;
    float x = line.min.x;
    painter->AddText(font, 12.0f, ImVec2(x, y), faded(DIM, opacity), by.c_str());
    x += measure(font, 12.0f, by).x;
    const ImVec2 author = measure(font, 12.0f, photo.author);
    ImGui::SetCursorScreenPos(ImVec2(x, line.min.y));
    // InvisibleButton asserts on a zero width, so an empty author still gets 1 point.
    ImGui::InvisibleButton("tour-credit", ImVec2(std::max(author.x, 1.0f), line.height()));
    // While the line is fully faded out the link neither reacts nor opens.
    const bool hovered = ImGui::IsItemHovered() && opacity > 0.0f;
    std::optional<std::string> link;
    if (hovered) {
        ctx.set_cursor(window::Cursor::PointingHand);
        ImGui::SetTooltip("%.*s", int(photo.link.size()), photo.link.data());
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) link = credit_link(photo.link);
    }
    painter->AddText(font, 12.0f, ImVec2(x, y), faded(hovered ? BRIGHT : PLAIN, opacity), photo.author.data(),
                     photo.author.data() + photo.author.size());
    x += author.x;
    painter->AddText(font, 12.0f, ImVec2(x, y), faded(DIM, opacity), film.c_str());
    return link;
}

}  // namespace

// Lays the words out by hand, since one row can mix three fonts and ImGui's own wrapping handles a
// single font per text. Starts at the cursor.
void body(window::Fonts& fonts, std::string_view text, float width) {
    ImFont* plain = fonts.get(window::PROPORTIONAL, TEXT_SIZE);
    ImFont* bold = fonts.get(theme::BOLD, TEXT_SIZE);
    ImFont* caps = fonts.get(window::PROPORTIONAL, CAP_SIZE);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    float x = 0.0f;
    float y = 0.0f;
    // Each label goes on the current row when it fits, else on the next.
    auto place = [&](float w) {
        // At 280 of 300 points a 40-point label moves down a row. With x at 0 it stays even when
        // wider than the column, as a fresh row would not help.
        if (x > 0.0f && x + w > width) {
            x = 0.0f;
            y += LINE;
        }
        const ImVec2 at(origin.x + x, origin.y + y);
        x += w;
        return at;
    };
    const auto paragraphs = markup::parse(text);
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        if (p > 0) {
            x = 0.0f;
            // Ends the current row and adds 11 points: 32.5 from the top of one paragraph's last
            // row to the next one's first.
            y += LINE + 11.0f;
        }
        for (const markup::Run& run : paragraphs[p]) {
            if (run.kind == markup::Run::Kind::Key) {
                const ImVec2 tw = measure(caps, CAP_SIZE, run.text);
                // Text 8 points wide makes a 20-point cap, the least allowed, and takes 22 on the
                // row: one spare point each side. The cap is 19 high, so it sits 1.25 below the
                // row's top.
                const float w = std::max(tw.x + 10.0f, 20.0f);
                const ImVec2 at = place(w + 2.0f);
                const ImVec2 min(at.x + 1.0f, at.y + (LINE - 19.0f) / 2.0f);
                const ImVec2 max(min.x + w, min.y + 19.0f);
                painter->AddRectFilled(min, max, IM_COL32(255, 255, 255, 16), 4.0f);
                painter->AddRect(min, max, IM_COL32(255, 255, 255, 40), 4.0f, 0, 1.0f);
                painter->AddText(caps, CAP_SIZE, ImVec2(min.x + (w - tw.x) / 2.0f, min.y + (19.0f - tw.y) / 2.0f), BRIGHT,
                                 run.text.c_str());
                continue;
            }
            const bool is_bold = run.kind == markup::Run::Kind::Bold;
            ImFont* font = is_bold ? bold : plain;
            // Words are placed one by one so a run can break between them; `place` adds no gap, so
            // any space has to be in the strings.
            for (const std::string& word : markup::words(run.text)) {
                const ImVec2 size = measure(font, TEXT_SIZE, word);
                const ImVec2 at = place(size.x);
                painter->AddText(font, TEXT_SIZE, ImVec2(at.x, at.y + (LINE - size.y) / 2.0f), is_bold ? BRIGHT : PLAIN,
                                 word.c_str());
            }
        }
    }
    // The draw list claims no room, so this tells the scroll area the height. `y` is the top of
    // the last row, hence one LINE more.
    ImGui::Dummy(ImVec2(width, paragraphs.empty() ? 0.0f : y + LINE));
}

Painted paint(window::Context& ctx, Tour& tour, const window::Rect& content, const Slide& slide) {
    Painted out;
    window::Fonts& fonts = ctx.fonts();
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const float w = content.width();

    const window::Rect photo{content.min, {content.min.x + std::round(0.34f * w), content.max.y}};
    paint_photo(*painter, photo, texture(ctx, tour, slide.current), 1.0f);
    // The next photo is laid over the opaque current one, and its texture is not asked for here
    // before the fade begins.
    if (slide.fade > 0.0f) paint_photo(*painter, photo, texture(ctx, tour, slide.next), slide.fade);

    const window::Rect column{{photo.max.x + 40.0f, content.min.y + 40.0f}, {content.max.x - 40.0f, content.max.y - 26.0f}};
    const float bottom = column.max.y;
    const StepTexts& texts = TOUR_STEPS[tour.step];

    ImGui::SetCursorScreenPos(im(column.min));
    ImGui::PushFont(fonts.get(window::PROPORTIONAL, 22.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, BRIGHT);
    ImGui::PushTextWrapPos(column.max.x);
    ImGui::TextWrapped("%s", std::string(i18n::text(texts.title)).c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0.0f, 16.0f));

    painter->AddLine(ImVec2(column.min.x, bottom - 46.0f), ImVec2(column.max.x, bottom - 46.0f), IM_COL32(52, 52, 52, 255), 1.0f);

    // The text scrolls above the credit line when it is long.
    const float credit_top = bottom - 85.5f;
    const float body_top = ImGui::GetCursorScreenPos().y;
    // With bottom at 500 and the text starting at 150, 414.5 less 16 less 150 leaves 248.5 points;
    // a very long title still leaves one row.
    const float body_height = std::max(credit_top - 16.0f - body_top, LINE);
    ImGui::SetCursorScreenPos(ImVec2(column.min.x, body_top));
    ImGui::BeginChild("tour-body", ImVec2(column.width(), body_height), false, ImGuiWindowFlags_NoBackground);
    body(fonts, i18n::text(texts.body), column.width());
    ImGui::EndChild();

    // One line serves both photos: credits_next chooses whose author is shown, and the opacity
    // follows the same fade.
    const Photo& credited = photos()[credits_next(slide.fade) ? slide.next : slide.current];
    out.link = credit(ctx, credited, {{column.min.x, credit_top}, {column.max.x, bottom - 64.0f}}, credit_opacity(slide.fade));

    // The footer: progress at the left, the buttons at the right.
    const float footer = bottom - 28.0f;
    ImFont* small = fonts.get(window::PROPORTIONAL, 12.0f);
    const std::string progress =
        i18n::fill(i18n::text("tour.progress"), {{"step", int(tour.step + 1)}, {"total", int(STEP_COUNT)}});
    painter->AddText(small, 12.0f, ImVec2(column.min.x, footer + (28.0f - measure(small, 12.0f, progress).y) / 2.0f), DIM,
                     progress.c_str());
    const window::Vec2 min_size{80.0f, 28.0f};
    const bool last = tour.step + 1 >= STEP_COUNT;
    const std::string_view main = i18n::text(last ? "tour.start" : "tour.next");
    const float main_w = button_width(main, min_size);
    // ImGui places items by their left edge, so the width is needed first: two 80-point buttons
    // start 80 and 168 points from the column's right edge.
    ImGui::SetCursorScreenPos(ImVec2(column.max.x - main_w, footer));
    if (dialog::default_button(main, min_size)) out.answer = last ? Answer::Done : Answer::Next;
    if (!last) {
        const std::string_view skip = i18n::text("tour.skip");
        const float skip_w = button_width(skip, min_size);
        ImGui::SetCursorScreenPos(ImVec2(column.max.x - main_w - 8.0f - skip_w, footer));
        if (dialog::plain_button(skip, min_size)) out.answer = Answer::Done;
    }
    return out;
}

}  // namespace app::tour
