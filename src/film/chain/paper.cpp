#include "film/chain/paper.hpp"

#include <array>
#include <cmath>

namespace film::chain::paper {
namespace {

using Table = std::array<double, TABLE_POINTS>;

// The colour paper, measured: zero up to u = −4.75, then rising to 1.
constexpr Table COLOR = {
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0.0003, 0.0012, 0.0029, 0.0053, 0.0089, 0.0138, 0.0209, 0.0308, 0.044,  0.0613, 0.0837, 0.1113,
    0.1444, 0.183,  0.2267, 0.2757, 0.3297, 0.3882, 0.4493, 0.5105, 0.5703, 0.6276, 0.6812, 0.7299, 0.7726,
    0.8089, 0.8398, 0.8662, 0.8892, 0.9105, 0.9294, 0.9448, 0.9574, 0.9666, 0.9743, 0.9803, 0.9849, 0.9912,
    0.9976, 0.9998, 1,      1,      1,      1,      1,      1,      1,      1,      1,      1,      1,
};

double read(const Table& t, double u) {
    const double pos = (u + 8.0) * 4.0;
    if (!(pos > 0.0)) return t[0];
    if (pos >= TABLE_POINTS - 1) return t[TABLE_POINTS - 1];
    const int i = static_cast<int>(pos);
    const double f = pos - i;
    return t[i] + f * (t[i + 1] - t[i]);
}

// The other papers share the colour paper's shape: each is the colour paper's
// curve stretched by `contrast` about its midpoint and moved by `shift`,
// sampled on the same 65 points. More development steepens a black-and-white
// cinema print; the three colour print layers differ slightly in speed and slope.
struct Shape {
    double contrast;
    double shift;
};

constexpr Shape SHAPES[11] = {
    {0.86, -0.10},  // 0: black-and-white cinema print, 2 min
    {0.93, -0.05},  // 1: 3.5 min
    {1.00, 0.00},   // 2: 5 min
    {1.07, 0.04},   // 3: 7 min
    {1.13, 0.07},   // 4: 9 min
    {1.00, 0.00},   // 5: scan (logistic, not tabled)
    {1.00, 0.00},   // 6: colour paper
    {0.95, -0.08},  // 7: black-and-white paper: a longer toe, a softer shoulder
    {1.02, 0.03},   // 8: colour cinema print, red layer
    {1.00, 0.00},   // 9: green layer
    {0.97, -0.03},  // 10: blue layer
};

constexpr double MIDPOINT = 0.45;  // u where the colour paper crosses one half

std::array<Table, 11> make_tables() {
    std::array<Table, 11> all{};
    for (int k = 0; k < 11; ++k) {
        for (int i = 0; i < TABLE_POINTS; ++i) {
            const double u = -8.0 + 0.25 * i;
            const double v = MIDPOINT + (u - MIDPOINT - SHAPES[k].shift) * SHAPES[k].contrast;
            all[k][i] = k == COLOR_PAPER ? COLOR[i] : read(COLOR, v);
        }
    }
    return all;
}

const std::array<Table, 11>& tables() {
    static const std::array<Table, 11> all = make_tables();
    return all;
}

}  // namespace

const double* table(std::uint32_t kind) { return tables()[kind < 11 ? kind : COLOR_PAPER].data(); }

double response(std::uint32_t kind, double u) {
    if (kind == SCAN) return 1.0 / (1.0 + std::exp(-u));
    return read(tables()[kind < 11 ? kind : COLOR_PAPER], u);
}

}  // namespace film::chain::paper
