/*
 * Draws two read-only pictures of a print over the exposure range: a strip of its tones, and bands
 * showing how its silver is shared among the toning species. Both turn a column into stops with
 * stops_of and read the look's tables by interpolation through place. For the bands, the density
 * found there goes through the baths to give the shares, which set the heights and also fill the
 * tooltip. Species are plain indices, so the colours, the names and the result of shares_at must
 * keep one order.
 */
#include "app/panel/develop/print/tones.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/styles_ui/texts.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "color_math/color_math.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::panel::print {

namespace {

using ::window::Color32;
using ::window::Rect;

// The tables run evenly from LUT_MIN to LUT_MAX, so the last index, not the size, spans the range.
constexpr double MIN_STOPS = film::chain::LUT_MIN;
constexpr double SPAN_STOPS = film::chain::LUT_MAX - film::chain::LUT_MIN;
constexpr double LAST = double(film::chain::LUT_SIZE - 1);
constexpr double LEAST_SHARE = 0.005;

// The species' colours: CIE L*a*b* (D65) with the base chroma scaled 2.5
// times (at most 36), L* 80 untoned and 58 toned, as 8-bit sRGB.
constexpr std::array<Color32, SPECIES> COLOURS = {{
    {198, 198, 198, 255},
    {177, 130, 80, 255},
    {148, 136, 146, 255},
    {119, 142, 165, 255},
    {192, 122, 94, 255},
    {63, 147, 200, 255},
}};

constexpr std::array<std::string_view, SPECIES> NAMES = {
    "panel.print.species_silver",   "panel.print.species_sulphide",      "panel.print.species_selenide",
    "panel.print.species_gold",     "panel.print.species_gold_sulphide", "panel.print.species_blue",
};

// Position and weight of `stops` in a table of LUT_SIZE entries.
std::pair<std::size_t, double> place(double stops, bool limit_above) {
    // Stops below the table are held at its first entry.
    double p = std::max((stops - MIN_STOPS) * LAST / SPAN_STOPS, 0.0);
    if (limit_above) p = std::min(p, LAST);
    // Kept one short of the last index so that i + 1 is always an entry. In a table of 11, the top
    // position 10 gives index 9 with weight 1, which is the last entry exactly.
    const std::size_t i = std::min(std::size_t(p), std::size_t(LAST) - 1);
    return {i, p - double(i)};
}

std::uint8_t byte_of(float encoded) {
    // Capped before narrowing, which would wrap: 1.01 rounds to 258 and would be stored as 2.
    return std::uint8_t(std::min(styles::rounded(double(encoded) * 255.0), 255LL));
}

// The area of a drawing: the rest of the row, `height` high, sensing hover.
widgets::Response area(::window::Context& ctx, std::string_view salt, float height) {
    const Rect r = widgets::allocate({std::max(widgets::available_width(), 0.0f), height});
    return widgets::interact(ctx, widgets::id_of(salt), r, widgets::Sense::Hover);
}

// The half point insets centre the one-point line on whole pixels.
void outline(const Rect& r) {
    ImGui::GetWindowDrawList()->AddRect({r.min.x + 0.5f, r.min.y + 0.5f}, {r.max.x - 0.5f, r.max.y - 0.5f},
                                        theme::packed(theme::PALETTE.noninteractive_stroke), 2.0f, 0, 1.0f);
}

}  // namespace

// The middle of column i when n columns share -5 to +5 stops: with n = 10, column 0 is at -4.5 and
// column 9 at +4.5.
double stops_of(std::size_t i, std::size_t n) { return (double(i) + 0.5) * 10.0 / double(n) - 5.0; }

// Mixes the two neighbouring entries per channel. The result is linear light, which encoded turns
// into sRGB.
color_math::Rgb tone_at(const film::chain::Look& look, double stops) {
    const auto [i, f] = place(stops, true);
    color_math::Rgb out{};
    for (int c = 0; c < 3; ++c)
        out[c] = float(double(look.lut[i][c]) + f * (double(look.lut[i + 1][c]) - double(look.lut[i][c])));
    return out;
}

double density_at(std::span<const float> table, double stops) {
    if (table.size() < 2) return 0.0;
    const auto [i, f] = place(stops, true);
    // place knows only LUT_SIZE, so a shorter table needs its own bound.
    const std::size_t at = std::min(i, table.size() - 2);
    return double(table[at]) + f * (double(table[at + 1]) - double(table[at]));
}

std::array<double, SPECIES> shares_at(const film::chain::Look& look, const Baths& baths, double stops) {
    film::chain::toning::Mix mix;
    if (!look.print_density.empty()) {
        const double d = density_at(look.print_density, stops);
        // The baths work one after another on the same mix, all at the density of this tone;
        // without a density table the mix stays as it was made.
        for (const auto& [toning, strength] : baths)
            if (strength > 0.0) mix.bath(toning, strength, d);
    }
    // The order of NAMES and COLOURS.
    return {mix.silver, mix.sepia, mix.selenium, mix.gold, mix.gold_over_sepia, mix.iron_blue};
}

Color32 species_colour(std::size_t species) { return COLOURS[std::min(species, SPECIES - 1)]; }

Color32 encoded(const color_math::Rgb& linear) {
    return {byte_of(color_math::linear_to_srgb(linear[0])), byte_of(color_math::linear_to_srgb(linear[1])),
            byte_of(color_math::linear_to_srgb(linear[2])), 255};
}

std::size_t column_under(float x, float left, float cw, std::size_t n) {
    // Written as a negation so that a NaN width also ends here.
    if (n == 0 || !(cw > 0.0f)) return 0;
    const float at = (x - left) / cw;
    // Left of the area, or NaN, gives column 0 before the conversion, which is undefined for
    // negative numbers. With left 10 and columns 2 wide, x = 27 is at 8.5, so column 8.
    if (!(at > 0.0f)) return 0;
    return std::min(std::size_t(at), n - 1);
}

std::vector<std::string> share_lines(const std::array<double, SPECIES>& shares) {
    std::vector<std::string> out;
    for (std::size_t s = 0; s < SPECIES; ++s) {
        // A share of 0.004 gets no line, where it would read as 0 percent.
        if (!(shares[s] >= LEAST_SHARE)) continue;
        out.push_back(i18n::fill(i18n::text("panel.print.share"),
                                 {{"what", i18n::text(NAMES[s])}, {"share", styles::rounded(shares[s] * 100.0)}}));
    }
    return out;
}

// About one column per point, and at least one, because the callers divide by the count.
std::size_t column_count(float width) { return std::size_t(std::max(styles::rounded(double(width)), 1LL)); }

void tone_strip(::window::Context& ctx, const film::chain::Look& look) {
    const widgets::Response r = area(ctx, "tones", widgets::interact_height());
    widgets::access::node(ctx, r, ::window::Role::Area, i18n::text("panel.print.tones"));
    const Rect& a = r.rect;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const float w = a.width() / float(TONE_CELLS);
    for (std::size_t i = 0; i < TONE_CELLS; ++i) {
        const float x0 = a.min.x + float(i) * w;
        // The extra half point overlaps the next cell and hides the seam; the next cell then
        // paints over it.
        painter.AddRectFilled({x0, a.min.y}, {x0 + w + 0.5f, a.max.y}, theme::packed(encoded(tone_at(look, stops_of(i, TONE_CELLS)))));
    }
    outline(a);
}

void silver_bands(::window::Context& ctx, const film::chain::Look& look, const Baths& baths) {
    const float height = 2.0f * widgets::interact_height() + ImGui::GetStyle().ItemSpacing.y;
    const widgets::Response r = area(ctx, "silver", height);
    widgets::access::node(ctx, r, ::window::Role::Area, i18n::text("panel.print.silver"));
    const Rect& a = r.rect;
    const std::size_t n = column_count(a.width());
    const float cw = a.width() / float(n);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < n; ++i) {
        const std::array<double, SPECIES> shares = shares_at(look, baths, stops_of(i, n));
        const float x0 = a.min.x + float(i) * cw;
        float y = a.min.y;
        for (std::size_t s = 0; s < SPECIES; ++s) {
            const float h = float(shares[s]) * height;
            // An absent species takes no room, and skipping it avoids a half-point sliver from the
            // overlap below.
            if (!(h > 0.0f)) continue;
            painter.AddRectFilled({x0, y}, {x0 + cw + 0.5f, y + h + 0.5f}, theme::packed(species_colour(s)));
            // Advances by the bare height, so the overlaps do not add up down the column.
            y += h;
        }
    }
    outline(a);
    if (r.hovered && ImGui::IsMousePosValid()) {
        // Uses the same width and count as the drawing, so the tooltip tells the shares of the
        // very column under the pointer.
        const std::size_t column = column_under(ImGui::GetIO().MousePos.x, a.min.x, cw, n);
        const std::vector<std::string> lines = share_lines(shares_at(look, baths, stops_of(column, n)));
        ImGui::BeginTooltip();
        for (const std::string& line : lines) ImGui::TextUnformatted(line.c_str());
        ImGui::EndTooltip();
    }
}

}  // namespace app::panel::print
