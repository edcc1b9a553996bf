// Start, Glossary, Films and Shortcuts: cards of rows from the guides'
// tables. The Agents tab, with its buttons, is in agents.cpp.
#include "app/windows/help/tabs.hpp"

#include <string>
#include <vector>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/windows/help/blocks.hpp"
#include "app/windows/help/fit.hpp"
#include "app/windows/help/guides.hpp"
#include "i18n/i18n.hpp"

namespace app::help {

namespace {

using theme::PALETTE;

std::uint32_t weak() { return theme::packed(PALETTE.weak_text); }

// The left column is 24 points wide and holds the step's number in a key cap. The index counts
// from 0 and the number from 1, so steps[0] is drawn as "1". The callback for the text gets the
// width it may fill as `w`.
void steps_card(window::Fonts& fonts, const StepsCard& card) {
    Card c(fonts, i18n::text(card.title), CARD_WIDTH);
    for (std::size_t i = 0; i < card.steps.size(); ++i) {
        c.next_row();
        const std::string number = std::to_string(i + 1);
        row(CARD_WIDTH, 24.0f, [&] { shortcuts::keycap(fonts, number); },
            [&](float w) { text_row(i18n::text(card.steps[i]), w); });
    }
}

}  // namespace

namespace start {

void tab(window::Fonts& fonts) {
    const auto cards = start_cards();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // The gap goes before each card but the first, so the tab neither begins nor ends with it.
        if (i > 0) space(12.0f);
        steps_card(fonts, cards[i]);
    }
}

}  // namespace start

namespace glossary {

void tab(window::Fonts& fonts) {
    const auto cards = glossary_cards();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (i > 0) space(12.0f);
        Card c(fonts, i18n::text(cards[i].title), CARD_WIDTH);
        for (const Term& term : cards[i].terms) {
            c.next_row();
            row(CARD_WIDTH, 150.0f, [&] { label(fonts, i18n::text(term.term), window::Fonts::DEFAULT_SIZE, STRONG); },
                [&](float w) { text_row(i18n::text(term.text), w); });
        }
    }
}

}  // namespace glossary

namespace films {

void tab(window::Fonts& fonts) {
    label(fonts, i18n::text("guide.films.intro"), window::Fonts::DEFAULT_SIZE, weak());
    space(8.0f);
    Card c(fonts, i18n::text("guide.films.title"), CARD_WIDTH);
    for (film::stock::Stock stock : guide_order()) {
        c.next_row();
        // The name and the kind line stand one above the other in the 150-point column. Both
        // arrive as finished text, so they skip the catalog lookup that the intro and the title
        // need.
        row(CARD_WIDTH, 150.0f,
            [&] {
                label(fonts, film::stock::name(stock), window::Fonts::DEFAULT_SIZE, STRONG);
                label(fonts, kind_line(stock), 11.0f, weak());
            },
            [&](float w) { text_row(blurb(stock), w); });
    }
}

}  // namespace films

namespace shortcuts {

namespace {

// Each row is laid out by hand in a fixed height of 24 points. Right-aligning the keys needs their
// total width first, so one loop measures and a second draws; both must add up the same gaps.
void shortcut_card(window::Fonts& fonts, const Group& group) {
    Card c(fonts, i18n::text(group.title), SHORTCUT_CARD_WIDTH);
    for (const Shortcut& shortcut : group.rows) {
        c.next_row();
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float height = 24.0f;
        const std::string_view description = i18n::text(shortcut.description);
        const float text_h = ImGui::GetTextLineHeight();
        ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (height - text_h) / 2.0f));
        label(fonts, description, window::Fonts::DEFAULT_SIZE, theme::packed(PALETTE.text));
        // The keys hug the card's right edge, read left to right in their order.
        const std::vector<std::string> parts = key_parts(keys_text(shortcut));
        const float slash = ImGui::CalcTextSize("/").x;
        float width = 0.0f;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) width += slash + 2.0f * 4.0f;
            width += keycap_width(fonts, parts[i]);
        }
        // With two parts 40 and 60 wide and a slash of 5, the width is 40 + (5 + 8) + 60 = 113:
        // the first part starts 113 points left of the card's right edge, the second 60.
        float x = start.x + SHORTCUT_CARD_WIDTH - width;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                ImGui::SetCursorScreenPos(ImVec2(x + 4.0f, start.y + (height - text_h) / 2.0f));
                label(fonts, "/", window::Fonts::DEFAULT_SIZE, weak());
                x += slash + 2.0f * 4.0f;
            }
            // A framed part counts as 17.5 points high and so starts (24 - 17.5) / 2 = 3.25 points
            // below the row's top; plain text is centred by its line height.
            const float cap_h = framed(parts[i]) ? 12.5f + 2.0f + 3.0f : text_h;
            ImGui::SetCursorScreenPos(ImVec2(x, start.y + (height - cap_h) / 2.0f));
            x += keycap(fonts, parts[i]);
        }
        // The labels leave the cursor where the last one ended. Going back and reserving the whole
        // row gives the layout one item of fixed size, whatever was drawn in it.
        ImGui::SetCursorScreenPos(start);
        ImGui::Dummy(ImVec2(SHORTCUT_CARD_WIDTH, height));
    }
}

}  // namespace

// The groups are taken by index, so their order decides the layout: the first two are stacked on
// the left, the third stands on the right.
void tab(window::Fonts& fonts) {
    const auto all = groups();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    shortcut_card(fonts, all[0]);
    space(12.0f);
    shortcut_card(fonts, all[1]);
    ImGui::EndGroup();
    // Read before the right column is drawn, since ImGui keeps the rectangle of the last item
    // only.
    const float left_bottom = ImGui::GetItemRectMax().y;
    ImGui::SetCursorScreenPos(ImVec2(start.x + SHORTCUT_CARD_WIDTH + 2.0f * 12.0f + 14.0f, start.y));
    ImGui::BeginGroup();
    shortcut_card(fonts, all[2]);
    ImGui::EndGroup();
    // Goes on below the taller column. The empty item is needed because moving the cursor does not
    // by itself extend the content size in ImGui.
    ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(left_bottom, ImGui::GetItemRectMax().y)));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

}  // namespace shortcuts

}  // namespace app::help
