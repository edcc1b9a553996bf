#pragma once
// Paper response curves: relative density h(u) (0 white .. 1 maximum) at
// u = print log exposure / scale. Kind 5 is the lab scan (logistic); the others
// are 65-value tables at u = −8, −7.75, …, +8.
#include <cstdint>

namespace film::chain::paper {

enum PaperKind : std::uint32_t {
    BW_CINEMA_2 = 0,    // black-and-white cinema print, 2 minutes
    BW_CINEMA_3_5 = 1,  // 3.5 minutes
    BW_CINEMA_5 = 2,    // 5 minutes
    BW_CINEMA_7 = 3,    // 7 minutes
    BW_CINEMA_9 = 4,    // 9 minutes
    SCAN = 5,           // lab scan: 1 / (1 + e^(−u))
    COLOR_PAPER = 6,    // colour paper
    BW_PAPER = 7,       // black-and-white paper
    CINEMA_RED = 8,     // colour cinema print, red layer
    CINEMA_GREEN = 9,   // green layer
    CINEMA_BLUE = 10,   // blue layer
};

inline constexpr int TABLE_POINTS = 65;

// h(u) for a paper kind (0..10).
double response(std::uint32_t kind, double u);
// The 65-value table of a tabled kind (not SCAN).
const double* table(std::uint32_t kind);

}  // namespace film::chain::paper
