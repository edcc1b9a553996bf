/*
 * Draws one frame of a modal alert from top to bottom and returns the chosen button, if there is
 * one. Text passes through two steps: wrapped() turns it into measured lines in the font pushed at
 * that moment, then centred() paints them and moves the layout cursor past them. The click from
 * the button block and the modal's key state are merged into one answer, and whether there is one
 * is handed to end_modal(). The functions here hold no state of their own between frames.
 */
#include "app/widgets/alert.hpp"

#include <algorithm>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/dialog_icon.hpp"
#include "app/widgets/modal.hpp"
#include "window/context.hpp"

namespace app::dialog {

namespace {

// One wrapped row. The text is a view into the string given to wrapped(), so that string must
// outlive the lines.
struct Line {
    std::string_view text;
    float width = 0.0f;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The text broken into lines of at most `width` points in the current font:
// at its own line breaks, then at word ends (a word longer than the width
// is cut where it must be).
std::vector<Line> wrapped(std::string_view text, float width) {
    ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    std::vector<Line> lines;
    std::size_t start = 0;
    // The test is <= so that an empty text, or one ending in a line break, still gives a last
    // empty line: "a\n" gives "a" and an empty one.
    while (start <= text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string_view::npos) stop = text.size();
        const char* s = text.data() + start;
        const char* end = text.data() + stop;
        if (s == end) lines.push_back({std::string_view(), 0.0f});
        while (s < end) {
            const char* eol = font->CalcWordWrapPositionA(scale, s, end, width);
            // At least one byte is taken on each pass, or a column narrower than one character
            // would loop for ever.
            if (eol <= s) eol = s + 1;
            // Blanks at the end are left out of the measured width, since they would push a
            // centred line to the left.
            const char* last = eol;
            while (last > s && blank(last[-1])) --last;
            std::string_view line(s, std::size_t(last - s));
            lines.push_back({line, line.empty() ? 0.0f : ImGui::CalcTextSize(line.data(), line.data() + line.size()).x});
            s = eol;
            while (s < end && blank(*s)) ++s;
        }
        start = stop + 1;
    }
    return lines;
}

float lines_height(const std::vector<Line>& lines) { return float(lines.size()) * ImGui::GetTextLineHeight(); }

// Lines centred in a column `width` wide starting at the cursor.
void centred(const std::vector<Line>& lines, float width, window::Color32 colour) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const float step = ImGui::GetTextLineHeight();
    float y = start.y;
    for (const Line& line : lines) {
        const float x = start.x + std::max(0.0f, (width - line.width) * 0.5f);
        // An empty line has no text to point at (the toolkit would read a
        // null end as "up to the terminator").
        if (!line.text.empty()) {
            painter->AddText({x, y}, theme::packed(colour), line.text.data(), line.text.data() + line.text.size());
        }
        y += step;
    }
    // Painting straight to the draw list does not move the layout cursor; this item claims the
    // height just painted.
    ImGui::Dummy({width, y - start.y});
}

void gap(float height) { ImGui::Dummy({0.0f, height}); }

}  // namespace

std::optional<std::size_t> alert(::window::Context& ctx, std::string_view id, std::string_view title,
                                 const std::optional<std::string>& detail, const std::function<void()>& body,
                                 const Buttons& buttons) {
    void* icon = app_icon(ctx);
    std::optional<Modal> modal = begin_modal(ctx, id);
    if (!modal) return std::nullopt;
    const theme::Palette& p = theme::PALETTE;
    // With no automatic spacing, the gaps below are the exact distances between items. The
    // caller's body is drawn under this setting too.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
    const float left = ImGui::GetCursorScreenPos().x;

    // The icon starts (248 - 64) / 2 = 92 points from the column's left edge.
    ImGui::SetCursorScreenPos({left + (ALERT_WIDTH - ALERT_ICON) * 0.5f, ImGui::GetCursorScreenPos().y});
    ImGui::Image(icon, {ALERT_ICON, ALERT_ICON});
    ImGui::SetCursorScreenPos({left, ImGui::GetCursorScreenPos().y});
    gap(12.0f);

    // The font must be pushed before wrapped() runs, because it measures in the current font.
    ImGui::PushFont(ctx.fonts().get(theme::BOLD, ALERT_TITLE_SIZE));
    centred(wrapped(title, ALERT_WIDTH), ALERT_WIDTH, p.strong_text);
    ImGui::PopFont();

    if (detail) {
        gap(6.0f);
        ImGui::PushFont(ctx.fonts().get(::window::PROPORTIONAL, ALERT_DETAIL_SIZE));
        std::vector<Line> lines = wrapped(*detail, ALERT_WIDTH);
        float height = lines_height(lines);
        if (height > ALERT_DETAIL_HEIGHT) {
            // The scroll bar takes its width from the text.
            lines = wrapped(*detail, ALERT_WIDTH - ImGui::GetStyle().ScrollbarSize);
            height = ALERT_DETAIL_HEIGHT;
        }
        ImGui::BeginChild("detail", {ALERT_WIDTH, height}, false, ImGuiWindowFlags_NoNav);
        // The width is asked for inside the child, where a scroll bar has already been subtracted.
        centred(lines, ImGui::GetContentRegionAvail().x, p.text);
        ImGui::EndChild();
        ImGui::PopFont();
    }

    // Calling an empty std::function would throw, hence the test.
    if (body) body();

    gap(16.0f);
    const std::optional<std::size_t> clicked = alert_buttons(buttons, ALERT_WIDTH);
    ImGui::PopStyleVar();

    const std::optional<std::size_t> answer = alert_answer(clicked, buttons, modal->keys);
    // Reached in each frame in which begin_modal() gave a modal, answered or not, so the two calls
    // stay paired.
    end_modal(answer.has_value());
    return answer;
}

}  // namespace app::dialog
