#pragma once
// The pieces every Help tab is made of (and the Report window's band):
// the title band, titled cards whose rows are parted by thin rules, rows of
// a fixed left column beside a wrapping right one, and key caps. Each draws
// at the toolkit's cursor in the current window. UI thread.
#include <functional>
#include <optional>
#include <string_view>

#include "window/fonts.hpp"

namespace app::help {

// Text colours of the guides (opaque sRGB).
inline constexpr std::uint32_t STRONG = 0xFFFFFFFF;  // packed white

// The band at the top of the window: the whole width, 28 points high,
// filled (20, 20, 20), the title centred in it at 13 points when given.
void title_band(window::Fonts& fonts, std::optional<std::string_view> title);

// A titled card `width` points wide inside. Its body draws rows through
// `next_row`, which parts each row from the one before.
class Card {
public:
    Card(window::Fonts& fonts, std::string_view title, float width);
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;
    // Call before each row; draws the rule between two rows.
    void next_row();
    float width() const { return m_width; }

private:
    float m_width;
    bool m_first = true;
};

// A row: the left column `left_width` points wide, 10 points apart from
// the right one, which takes the rest of `width`; both top-aligned.
void row(float width, float left_width, const std::function<void()>& left, const std::function<void(float)>& right);

// A wrapped paragraph at the cursor, `width` points wide, in the text colour.
void text_row(std::string_view text, float width);

// A label in a colour (straight-alpha RGBA) at a size (points).
void label(window::Fonts& fonts, std::string_view text, float size, std::uint32_t colour,
           std::string_view family = window::PROPORTIONAL);

// Vertical space of `points`.
void space(float points);

namespace shortcuts {
// A key cap: a framed cap at 12.5 points for a key, plain faded text for a
// gesture (shortcuts::framed decides). Returns its width.
float keycap(window::Fonts& fonts, std::string_view text);
// The width keycap() will take.
float keycap_width(window::Fonts& fonts, std::string_view text);
}  // namespace shortcuts

}  // namespace app::help
