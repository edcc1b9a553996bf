/*
 * Answers every question about a stock from one compile-time table indexed by the enum's numeric
 * value. The accessors read it through row(), which keeps the index in range, while from_slug goes
 * the other way by comparing slugs. Only the display name of ravev comes from the translation
 * catalog.
 */
#include "film/stock.hpp"

#include <ostream>

#include "i18n/i18n.hpp"

namespace film::stock {
namespace {

struct Row {
    std::string_view slug;
    std::string_view name;  // empty for ravev: the catalog's "stock.none"
    std::string_view debug;
    StockClass cls;
    int iso;
};

// COUNT fixes the number of rows but not their order, which must be that of the Stock enum. Two
// swapped rows would compile and give each stock the other's slug, class and speed.
constexpr std::array<Row, COUNT> ROWS = {{
    {"ravev", "", "None", StockClass::NoFilm, 400},
    {"portra400", "Kodak Portra 400", "Portra400", StockClass::ColorNegative, 400},
    {"ektar100", "Kodak Ektar 100", "Ektar100", StockClass::ColorNegative, 100},
    {"kodachrome64", "Kodak Kodachrome 64", "Kodachrome64", StockClass::ColorSlide, 64},
    {"trix400", "Kodak Tri-X 400", "TriX400", StockClass::BwNegative, 400},
    {"hp5plus400", "Ilford HP5 Plus 400", "Hp5Plus400", StockClass::BwNegative, 400},
    {"acros100", "Fujifilm Acros 100 II", "Acros100", StockClass::BwNegative, 100},
    {"velvia50", "Fujifilm Velvia 50", "Velvia50", StockClass::ColorSlide, 50},
    {"pro400h", "Fujifilm Pro 400H", "Pro400H", StockClass::ColorNegative, 400},
    {"gold200", "Kodak Gold 200", "Gold200", StockClass::ColorNegative, 200},
    {"tmax400", "Kodak T-Max 400", "TMax400", StockClass::BwNegative, 400},
    {"vision250d", "Kodak Vision3 250D", "Vision250D", StockClass::ColorNegative, 250},
    {"orthoplus80", "Ilford Ortho Plus 80", "OrthoPlus80", StockClass::BwNegative, 80},
    {"doublex5222", "Kodak Double-X 5222", "DoubleX5222", StockClass::BwNegative, 250},
    {"cinestill800t", "CineStill 800T", "CineStill800T", StockClass::ColorNegative, 800},
}};

// A value cast from outside the enum, such as 20, reads row 0 instead of running past the table.
const Row& row(Stock s) { return ROWS[index(s) < COUNT ? index(s) : 0]; }

}  // namespace

// The view points at a string literal, so callers may keep it.
std::string_view slug(Stock s) { return row(s).slug; }

std::string name(Stock s) {
    if (s == Stock::None) return std::string(i18n::text("stock.none"));
    return std::string(row(s).name);
}

std::string_view debug_name(Stock s) { return row(s).debug; }

std::optional<std::string_view> tag(Stock s) {
    // There is no default case, so compilers can warn when a new StockClass is not handled here.
    switch (row(s).cls) {
        case StockClass::NoFilm: return std::nullopt;
        case StockClass::ColorNegative: return "stock_tag.negative";
        case StockClass::ColorSlide: return "stock_tag.slide";
        case StockClass::BwNegative: return "stock_tag.bw";
    }
    return std::nullopt;
}

StockClass stock_class(Stock s) { return row(s).cls; }

int box_speed(Stock s) { return row(s).iso; }

// The match is case-sensitive: "portra400" is found, "Portra400" is not. Empty text gives none,
// because no row has an empty slug.
std::optional<Stock> from_slug(std::string_view text) {
    for (Stock s : ALL)
        if (slug(s) == text) return s;
    return std::nullopt;
}

// Uses the debug name, so the output does not change with the language.
std::ostream& operator<<(std::ostream& out, Stock s) { return out << debug_name(s); }

}  // namespace film::stock
