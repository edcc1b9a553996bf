#pragma once
// The fifteen film stocks: their slugs, display names, classes and box speeds.
// The numeric value (0..14) indexes per-stock tables and bit masks.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace film::stock {

enum class Stock : std::uint8_t {
    None,           // ravev: no film, the photo keeps its colour and gets grain only
    Portra400,      // portra400: colour negative, ISO 400
    Ektar100,       // ektar100: colour negative, ISO 100
    Kodachrome64,   // kodachrome64: colour slide, ISO 64
    TriX400,        // trix400: black-and-white negative, ISO 400
    Hp5Plus400,     // hp5plus400: black-and-white negative, ISO 400
    Acros100,       // acros100: black-and-white negative, ISO 100
    Velvia50,       // velvia50: colour slide, ISO 50
    Pro400H,        // pro400h: colour negative, ISO 400
    Gold200,        // gold200: colour negative, ISO 200
    TMax400,        // tmax400: black-and-white negative, ISO 400
    Vision250D,     // vision250d: colour negative (cinema), ISO 250
    OrthoPlus80,    // orthoplus80: black-and-white negative (orthochromatic), ISO 80
    DoubleX5222,    // doublex5222: black-and-white negative (cinema), ISO 250
    CineStill800T,  // cinestill800t: colour negative without antihalation layer, ISO 800
};

inline constexpr std::size_t COUNT = 15;

// Every stock once, in value order.
inline constexpr std::array<Stock, COUNT> ALL = {
    Stock::None,       Stock::Portra400,  Stock::Ektar100,    Stock::Kodachrome64, Stock::TriX400,
    Stock::Hp5Plus400, Stock::Acros100,   Stock::Velvia50,    Stock::Pro400H,      Stock::Gold200,
    Stock::TMax400,    Stock::Vision250D, Stock::OrthoPlus80, Stock::DoubleX5222,  Stock::CineStill800T,
};

// Every stock once, in the order of the stock menu.
inline constexpr std::array<Stock, COUNT> MENU_ORDER = {
    Stock::None,       Stock::CineStill800T, Stock::Pro400H,     Stock::Ektar100,     Stock::Gold200,
    Stock::Portra400,  Stock::Vision250D,    Stock::Velvia50,    Stock::Kodachrome64, Stock::Acros100,
    Stock::Hp5Plus400, Stock::OrthoPlus80,   Stock::DoubleX5222, Stock::TMax400,      Stock::TriX400,
};

// What kind of film a stock is; decides which settings apply.
enum class StockClass : std::uint8_t {
    NoFilm,         // ravev: grain only
    ColorNegative,  // colour negative (also the cinema ones)
    ColorSlide,     // colour reversal film
    BwNegative,     // black-and-white negative (also the cinema one)
};

constexpr std::size_t index(Stock s) { return static_cast<std::size_t>(s); }

// The slug: the stock's key in settings, style files, the command line and JSON.
std::string_view slug(Stock s);
// The display name; for ravev the current language's text of "stock.none".
std::string name(Stock s);
// The name the debug form prints ("Portra400", "None", ...).
std::string_view debug_name(Stock s);
// The list tag's catalog key: "stock_tag.negative", "stock_tag.slide", "stock_tag.bw"; none for ravev.
std::optional<std::string_view> tag(Stock s);
StockClass stock_class(Stock s);
// Box speed in ISO (ravev: 400).
int box_speed(Stock s);
// The stock whose slug is exactly `text`, or none.
std::optional<Stock> from_slug(std::string_view text);

// The debug form: the debug name.
std::ostream& operator<<(std::ostream& out, Stock s);

constexpr bool is_monochrome(Stock s) { return s == Stock::TriX400 || s == Stock::Hp5Plus400 || s == Stock::Acros100 || s == Stock::TMax400 || s == Stock::OrthoPlus80 || s == Stock::DoubleX5222; }
constexpr bool is_slide(Stock s) { return s == Stock::Kodachrome64 || s == Stock::Velvia50; }
constexpr bool is_color(Stock s) { return s != Stock::None && !is_monochrome(s); }
constexpr bool is_color_negative(Stock s) { return is_color(s) && !is_slide(s); }

}  // namespace film::stock
