// The Agents tab: connecting an agent to the MCP server, its tools, the
// command-line link and the command-line modes. Its two buttons only
// return their command; the window carries it out after drawing.
#include <string>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/windows/help/blocks.hpp"
#include "app/windows/help/fit.hpp"
#include "app/windows/help/guides.hpp"
#include "app/windows/help/tabs.hpp"
#include "i18n/i18n.hpp"

namespace app::help::agents {

namespace {

using theme::PALETTE;

constexpr window::Color32 GREEN{140, 197, 154, 255};  // the accents' green
// with_action wraps its text against this fixed room, not against the action's own width, so an
// action has to fit in 130 points to stay clear of the text.
constexpr float ACTION_ROOM = 130.0f;                 // kept at the right of a line for its button

// Takes text that is already translated, unlike entries(), which looks up its title itself. The
// intro spans CONTENT_WIDTH because it stands outside a card; inside one the limit is CARD_WIDTH.
void section(window::Fonts& fonts, std::string_view title, std::string_view intro) {
    label(fonts, title, 16.0f, STRONG);
    space(3.0f);
    text_row(intro, CONTENT_WIDTH);
    space(12.0f);
}

void name(window::Fonts& fonts, std::string_view text) { label(fonts, text, 12.0f, STRONG, window::MONOSPACE); }

// The green tick and label; returns its width.
float done_width(std::string_view text) { return 12.0f + 4.0f + ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

// Draw list strokes do not move the layout cursor, so the Dummy claims the tick's 12 points and
// SameLine adds 4. Those are the same numbers done_width() sums; change them together, or
// right-aligned marks drift. That function also measures in the current font while the label is
// drawn at DEFAULT_SIZE, so the two agree only while the default font is current.
void done(window::Fonts& fonts, std::string_view text) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 c(at.x + 6.0f, at.y + line / 2.0f);
    const std::uint32_t green = theme::packed(GREEN);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->AddLine(ImVec2(c.x - 4.5f, c.y + 0.5f), ImVec2(c.x - 1.5f, c.y + 3.5f), green, 1.6f);
    painter->AddLine(ImVec2(c.x - 1.5f, c.y + 3.5f), ImVec2(c.x + 4.5f, c.y - 3.5f), green, 1.6f);
    ImGui::Dummy(ImVec2(12.0f, line));
    ImGui::SameLine(0.0f, 4.0f);
    label(fonts, text, window::Fonts::DEFAULT_SIZE, green);
}

// A wrapped text with its action at the right edge of `width`, both
// centred on the row; `action` draws it and gives its width.
void with_action(std::string_view text, float width, float action_width, const std::function<void()>& action) {
    // The measurement below and text_row must share this wrap width, otherwise the height used for
    // centring would not be that of the drawn text.
    const float text_width = width - ACTION_ROOM;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImVec2 wrapped = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, text_width);
    const float action_h = ImGui::GetFrameHeight();
    // The taller of the two sets the row. With text 34 points high and a button of 21, the row is
    // 34, the text starts at its top and the button 6.5 points lower.
    const float height = std::max(wrapped.y, action_h);
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (height - wrapped.y) / 2.0f));
    text_row(text, text_width);
    ImGui::SetCursorScreenPos(ImVec2(start.x + width - action_width, start.y + (height - action_h) / 2.0f));
    action();
    // The cursor was moved by hand for both parts, so it goes back to the start and one Dummy
    // claims the whole row. Without it the next item would follow the action rather than the
    // taller part.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, height));
}

// The copy supplies the terminating null that ImGui needs and a string_view does not promise. The
// text is also the button's ImGui ID, so two buttons with equal text under the same ID stack would
// clash.
bool button(std::string_view text) {
    return ImGui::Button(std::string(text).c_str());
}
// Mirrors how ImGui sizes a button, text plus frame padding on both sides, so that with_action can
// place its left edge before it is drawn.
float button_width(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// The title and each entry's text are translation keys and are looked up here, while the name and
// the example are shown literally, since they are what the user types or an agent calls.
void entries(window::Fonts& fonts, std::string_view title, std::span<const Entry> list) {
    Card c(fonts, i18n::text(title), CARD_WIDTH);
    for (const Entry& e : list) {
        c.next_row();
        row(CARD_WIDTH, 150.0f, [&] { name(fonts, e.name); },
            [&](float w) {
                text_row(i18n::text(e.text), w);
                if (e.example) {
                    space(2.0f);
                    label(fonts, *e.example, 12.0f, theme::packed(PALETTE.weak_text), window::MONOSPACE);
                }
            });
    }
}

}  // namespace

// The lambdas write to the two locals by reference, which is sound because row and with_action
// call them before returning. A click therefore reaches the return value in the same frame; with
// no click the result is empty.
std::optional<actions::Action> tab(window::Fonts& fonts, bool copied, bool installed) {
    std::optional<actions::Action> connect_action;
    std::optional<actions::Action> install_action;
    section(fonts, i18n::text("guide.agents.mcp"), i18n::text("guide.agents.mcp_intro"));
    {
        // The braces matter: the card's destructor paints its frame and closes its groups, and
        // that has to happen before the space and the next card that follow.
        Card c(fonts, i18n::text("guide.agents.connect"), CARD_WIDTH);
        const auto steps = connect_steps();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            c.next_row();
            const std::string number = std::to_string(i + 1);
            row(CARD_WIDTH, 24.0f, [&] { shortcuts::keycap(fonts, number); },
                [&](float w) {
                    // Only the first step carries the copy button, so the order of connect_steps()
                    // decides which text stands beside it.
                    if (i != 0) {
                        text_row(i18n::text(steps[i]), w);
                        return;
                    }
                    const std::string_view copy = i18n::text("guide.agents.copy");
                    const std::string_view mark = i18n::text("guide.agents.copied");
                    // Has to equal what the lambda below draws. With a button of 50 and a mark of
                    // 60 it is 50 + 60 + 8 = 118 once copied, and 50 before.
                    const float width = button_width(copy) + (copied ? done_width(mark) + 8.0f : 0.0f);
                    with_action(i18n::text(steps[i]), w, width, [&] {
                        if (copied) {
                            done(fonts, mark);
                            ImGui::SameLine(0.0f, 8.0f);
                        }
                        if (button(copy)) connect_action = actions::CopyMcpPrompt{};
                    });
                });
        }
    }
    space(10.0f);
    entries(fonts, "guide.agents.tools", tools());
    space(10.0f);
    entries(fonts, "guide.agents.window", window_tools());
    space(26.0f);
    section(fonts, i18n::text("guide.agents.cli"), i18n::text("guide.agents.cli_intro"));
    {
        Card c(fonts, i18n::text("guide.agents.install"), CARD_WIDTH);
        c.next_row();
        if (installed) {
            const std::string_view mark = i18n::text("guide.agents.installed");
            // This row has no left column, so it takes the card's whole inner width.
            with_action(i18n::text("guide.agents.cli_is_installed"), CARD_WIDTH, done_width(mark),
                        [&] { done(fonts, mark); });
        } else {
            const std::string_view install = i18n::text("guide.agents.install_button");
            with_action(i18n::text("guide.agents.cli_install"), CARD_WIDTH, button_width(install), [&] {
                if (button(install)) install_action = actions::InstallCli{};
            });
        }
    }
    space(10.0f);
    entries(fonts, "guide.agents.modes", modes());
    // If both were ever set in one frame, the copy command would win and the install command would
    // be dropped.
    return connect_action ? connect_action : install_action;
}

}  // namespace app::help::agents
