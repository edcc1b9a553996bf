/*
 * Answers questions about a constexpr table of rows by walking it from the top. `all` hands out a
 * span over the table, `find` gives the address of the row whose key matches, and `section_of`
 * reads the section through `find`. The table and its string literals live as long as the program,
 * so spans, pointers and views taken from here stay valid and nobody frees them.
 */
#include "app/panel/develop/rows.hpp"

#include <array>

namespace app::panel::rows {

namespace {

constexpr std::optional<std::string_view> NONE;
constexpr std::optional<std::string_view> NEEDS_FILM = "panel.film.needs_film";
constexpr std::optional<std::string_view> APPEARANCE = "panel.grain.appearance";
constexpr std::optional<std::string_view> BY_TONE = "panel.grain.by_tone";
constexpr std::optional<std::string_view> CONTRAST = "panel.print.contrast";
constexpr std::optional<std::string_view> TONING = "panel.print.toning";
constexpr std::optional<std::string_view> TONING2 = "panel.print.toning2";
// These are the `print_tab` numbers laid down in `Row`; changing one here alone would move its
// rows to another tab.
constexpr std::uint8_t PAPER = 0, SCAN = 1, CINEMA = 2;

// The array size is part of the type: an extra row fails to compile, but a missing one leaves a
// blank row with an empty key at the end, so change 34 together with the rows. A row that stops
// after its section keeps NO_TAB and is no choice; a choice outside the tabs has to spell out
// NO_TAB to reach the last field. Rows of one sub-heading each repeat it and stand together.
constexpr std::array<Row, 34> ROWS = {{
    {NONE, NONE, "stock", "panel.section.film", "film"},
    {NONE, NEEDS_FILM, "film_color", "panel.film.film_color", "film"},
    {NONE, NEEDS_FILM, "curve", "panel.film.curve", "film"},
    {NONE, NEEDS_FILM, "halation", "panel.film.halation", "film"},
    {NONE, NEEDS_FILM, "expired_years", "panel.film.expired", "film"},
    {NONE, NONE, "format", "panel.negative.format", "negative", NO_TAB, true},
    {NONE, "panel.negative.filter_bw", "filter", "panel.negative.filter", "negative", NO_TAB, true},
    {NONE, NEEDS_FILM, "shot_ev", "panel.negative.shot_ev", "negative"},
    {NONE, NEEDS_FILM, "push", "panel.negative.push", "negative"},
    {NONE, NONE, "character", "panel.grain.kind", "grain", NO_TAB, true},
    {NONE, NONE, "amount", "panel.grain.amount", "grain"},
    {NONE, NONE, "iso", "panel.grain.iso", "grain"},
    {APPEARANCE, NONE, "softness", "panel.grain.softness", "grain"},
    {APPEARANCE, "panel.grain.color_bw", "grain_color", "panel.grain.color", "grain"},
    {APPEARANCE, NONE, "fusion", "panel.grain.fusion", "grain"},
    {BY_TONE, NONE, "highlights", "panel.grain.highlights", "grain"},
    {BY_TONE, NONE, "mids", "panel.grain.mids", "grain"},
    {BY_TONE, NONE, "shadows", "panel.grain.shadows", "grain"},
    {NONE, NONE, "surface", "panel.print.surface", "print", PAPER, true},
    {NONE, NONE, "paper_saturation", "panel.print.paper_saturation", "print", PAPER, true},
    {NONE, NONE, "image_tone", "panel.print.image_tone", "print", PAPER, true},
    {NONE, NONE, "paper_tone", "panel.print.paper", "print", PAPER, true},
    {NONE, NONE, "print_sharpness", "panel.print.print_sharpness", "print", PAPER},
    {NONE, NONE, "scanner", "panel.print.scanner", "print", SCAN, true},
    {NONE, NONE, "scan_black", "panel.print.scan_black", "print", SCAN},
    {NONE, NONE, "chroma_nr", "panel.print.chroma_nr", "print", SCAN},
    {NONE, NONE, "bleach_bypass", "panel.print.bleach_bypass", "print", CINEMA},
    {NONE, NONE, "print_development", "panel.print.print_development", "print", CINEMA},
    {CONTRAST, NONE, "grade", "panel.print.grade", "print"},
    {CONTRAST, NONE, "print_ev", "panel.print.print_ev", "print"},
    {TONING, NONE, "toning", "panel.print.toning_kind", "print", NO_TAB, true},
    {TONING, NONE, "toning_strength", "panel.print.toning_strength", "print"},
    {TONING2, NONE, "toning2", "panel.print.toning_kind", "print", NO_TAB, true},
    {TONING2, NONE, "toning2_strength", "panel.print.toning_strength", "print"},
}};

}  // namespace

std::span<const Row> all() { return ROWS; }

// Compares the whole key, case included. Keys are unique in the table, so the first match is the
// only one.
const Row* find(std::string_view key) {
    for (const Row& row : ROWS)
        if (row.key == key) return &row;
    return nullptr;
}

// For example "curve" gives "film" and "grade" gives "print"; a null row becomes an empty
// optional.
std::optional<std::string_view> section_of(std::string_view key) {
    if (const Row* row = find(key)) return row->section;
    return std::nullopt;
}

}  // namespace app::panel::rows
