/*
 * Draws the building blocks of the Help tabs straight into the current ImGui window. Shapes go
 * through the window's draw list, which leaves the layout cursor alone, so each painted block then
 * claims its area with a Dummy or a group. A card is a scope: its constructor opens groups and
 * splits the draw list, the rows are laid out in between, and its destructor measures them, paints
 * the frame behind and merges. Blocks built on one another, such as rows inside a card, therefore
 * have to nest strictly.
 */
#include "app/windows/help/blocks.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/windows/help/guides.hpp"

namespace app::help {

namespace {

using theme::PALETTE;

// CARD_WIDTH in fit.hpp subtracts this margin twice as a literal 12, so that 698 + 24 fills the
// 722 points of content. Change both together.
constexpr float CARD_MARGIN_X = 12.0f;
constexpr float CARD_MARGIN_Y = 8.0f;
constexpr float KEY_MARGIN_X = 6.0f;
constexpr float KEY_MARGIN_Y = 1.0f;
constexpr float KEY_SIZE = 12.5f;

// White at alpha a, as the toolkit packs it.
std::uint32_t white(std::uint8_t alpha) { return IM_COL32(255, 255, 255, alpha); }

// Measures one unwrapped line in the font it will be drawn with. When that font is not available
// it falls back to the current one, so the result is then only as close as that font.
ImVec2 text_size(window::Fonts& fonts, std::string_view text, float size, std::string_view family) {
    ImFont* font = fonts.get(family, size);
    if (font == nullptr) return ImGui::CalcTextSize(text.data(), text.data() + text.size());
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

}  // namespace

// The width is what remains of the content region, so the band reaches the window's edges only
// when the window has no padding.
void title_band(window::Fonts& fonts, std::optional<std::string_view> title) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 end(at.x + width, at.y + 28.0f);
    ImGui::GetWindowDrawList()->AddRectFilled(at, end, theme::packed(PALETTE.extreme_fill));
    if (title) {
        const ImVec2 size = text_size(fonts, *title, 13.0f, window::PROPORTIONAL);
        ImGui::GetWindowDrawList()->AddText(fonts.get(window::PROPORTIONAL, 13.0f), 13.0f,
                                            ImVec2(at.x + (width - size.x) / 2.0f, at.y + (28.0f - size.y) / 2.0f),
                                            STRONG, title->data(), title->data() + title->size());
    }
    ImGui::Dummy(ImVec2(width, 28.0f));
}

// Leaves two groups, an indent and a split draw list open for the destructor to close. ImGui does
// not support nested channel splits, so a card must end before another begins in the same window.
Card::Card(window::Fonts& fonts, std::string_view title, float width) : m_width(width) {
    label(fonts, title, 12.0f, theme::packed(PALETTE.weak_text));
    space(4.0f);
    // The frame is painted behind the body once its height is known.
    ImGui::GetWindowDrawList()->ChannelsSplit(2);
    // The body goes to channel 1 and the frame later to channel 0; merging puts channel 0
    // underneath, although it was painted last.
    ImGui::GetWindowDrawList()->ChannelsSetCurrent(1);
    ImGui::BeginGroup();
    space(CARD_MARGIN_Y);
    ImGui::Indent(CARD_MARGIN_X);
    ImGui::BeginGroup();
    // An item of no height that holds the group at full width even when the rows are narrower.
    ImGui::Dummy(ImVec2(width, 0.0f));
}

// Undoes the constructor in reverse order. The item rectangle read below is that of the outer
// group, which is why it must be the last item ended.
Card::~Card() {
    ImGui::EndGroup();
    ImGui::Unindent(CARD_MARGIN_X);
    space(CARD_MARGIN_Y);
    ImGui::EndGroup();
    const ImVec2 min = ImGui::GetItemRectMin();
    // The right edge comes from the fixed width, not from the group, whose rectangle lacks the
    // right margin.
    const ImVec2 max(min.x + m_width + 2.0f * CARD_MARGIN_X, ImGui::GetItemRectMax().y);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->ChannelsSetCurrent(0);
    painter->AddRectFilled(min, max, white(7), 8.0f);
    painter->AddRect(min, max, white(14), 8.0f, 0, 1.0f);
    painter->ChannelsMerge();
}

// The first call only clears the flag, so no rule appears above the first row. Later calls draw
// one and leave 4 points for it.
void Card::next_row() {
    if (m_first) {
        m_first = false;
        return;
    }
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 1.0f), ImVec2(at.x + m_width, at.y + 1.0f), white(10), 1.0f);
    space(1.0f + 3.0f);
}

// The outer group turns both columns into one item, so whatever follows starts below the taller of
// them.
void row(float width, float left_width, const std::function<void()>& left, const std::function<void(float)>& right) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    ImGui::BeginGroup();
    // Wrap positions are measured in window coordinates, hence the cursor's offset is added to the
    // column width.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + left_width);
    left();
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(left_width, 0.0f));
    ImGui::EndGroup();
    // For a width of 698 and a left column of 150 this is 538. The floor of 1 keeps the width
    // positive when the left column takes everything.
    const float right_width = std::max(width - left_width - 10.0f, 1.0f);
    ImGui::SetCursorScreenPos(ImVec2(start.x + left_width + 10.0f, start.y));
    ImGui::BeginGroup();
    right(right_width);
    ImGui::Dummy(ImVec2(right_width, 0.0f));
    ImGui::EndGroup();
    ImGui::EndGroup();
}

void text_row(std::string_view text, float width) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(PALETTE.text));
    // The text is passed as an argument, not as the format, so a percent sign in a translation is
    // printed as it is.
    ImGui::TextWrapped("%s", std::string(text).c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
}

// Wraps only where a wrap position is in force, as in the left column of row(); elsewhere it stays
// on one line.
void label(window::Fonts& fonts, std::string_view text, float size, std::uint32_t colour, std::string_view family) {
    ImGui::PushFont(fonts.get(family, size));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void space(float points) {
    if (points > 0.0f) ImGui::Dummy(ImVec2(0.0f, points));
}

namespace shortcuts {

// Follows the same two branches as keycap(), so a caller can reserve the room beforehand.
float keycap_width(window::Fonts& fonts, std::string_view text) {
    if (!framed(text)) return text_size(fonts, text, window::Fonts::DEFAULT_SIZE, window::PROPORTIONAL).x;
    return text_size(fonts, text, KEY_SIZE, window::PROPORTIONAL).x + 2.0f * KEY_MARGIN_X;
}

float keycap(window::Fonts& fonts, std::string_view text) {
    if (!framed(text)) {
        const float w = keycap_width(fonts, text);
        label(fonts, text, window::Fonts::DEFAULT_SIZE, theme::packed(PALETTE.weak_text));
        return w;
    }
    const ImVec2 size = text_size(fonts, text, KEY_SIZE, window::PROPORTIONAL);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A text of 20 by 13 points gives a box of 32 by 15.
    const ImVec2 box(size.x + 2.0f * KEY_MARGIN_X, size.y + 2.0f * KEY_MARGIN_Y);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->AddRectFilled(at, ImVec2(at.x + box.x, at.y + box.y), white(16), 4.0f);
    painter->AddRect(at, ImVec2(at.x + box.x, at.y + box.y), white(28), 4.0f, 0, 1.0f);
    painter->AddText(fonts.get(window::PROPORTIONAL, KEY_SIZE), KEY_SIZE,
                     ImVec2(at.x + KEY_MARGIN_X, at.y + KEY_MARGIN_Y), STRONG, text.data(), text.data() + text.size());
    ImGui::Dummy(box);
    return box.x;
}

}  // namespace shortcuts

}  // namespace app::help
