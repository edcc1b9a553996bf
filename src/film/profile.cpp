/*
 * Looks up a stock's constant record and interpolates in its small tables. The records are built
 * on the first call and then shared read-only, so the returned references stay valid while the
 * program runs. The table lookups keep no state and expect their rows in ascending order.
 */
#include "film/profile.hpp"

#include <algorithm>
#include <cmath>

#include "film/stocks/stocks.hpp"

namespace film {

const Profile& profile(film::stock::Stock stock) {
    // The stock's numeric value is the index, so the entries must follow the order of the Stock
    // enum. A missing last entry would still compile and leave a default Profile there.
    static const std::array<Profile, film::stock::COUNT> table = {
        stocks::ravev(),      stocks::portra400(),  stocks::ektar100(),    stocks::kodachrome64(),
        stocks::trix400(),    stocks::hp5plus400(), stocks::acros100(),    stocks::velvia50(),
        stocks::pro400h(),    stocks::gold200(),    stocks::tmax400(),     stocks::vision250d(),
        stocks::orthoplus80(), stocks::doublex5222(), stocks::cinestill800t(),
    };
    const std::size_t i = film::stock::index(stock);
    // A value outside the enum gets the ravev record.
    return table[i < table.size() ? i : 0];
}

// Push −1 reads row 0 and push 0 row 1; push 5 is clamped to 3 and reads row 4.
const PushRow& push_row(const Profile& p, int push) { return p.push[std::size_t(std::clamp(push, -1, 3) + 1)]; }

std::array<float, 2> tint_at(std::span<const TintRow> rows, float lstar) {
    if (rows.empty()) return {0, 0};
    // Written as a negation so that NaN stops here with the first row.
    if (!(lstar > rows.front().lstar)) return {rows.front().a, rows.front().b};
    if (lstar >= rows.back().lstar) return {rows.back().a, rows.back().b};
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const TintRow& lo = rows[i];
        const TintRow& hi = rows[i + 1];
        if (lstar <= hi.lstar) {
            const float span = hi.lstar - lo.lstar;
            const float t = span > 0 ? (lstar - lo.lstar) / span : 0.0f;
            return {lo.a + t * (hi.a - lo.a), lo.b + t * (hi.b - lo.b)};
        }
    }
    return {rows.back().a, rows.back().b};
}

float exposure_factor_at(std::span<const ExposureFactor> rows, float stops) {
    if (rows.empty()) return 1.0f;
    if (!(stops > rows.front().stops)) return rows.front().factor;
    if (stops >= rows.back().stops) return rows.back().factor;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const auto& lo = rows[i];
        const auto& hi = rows[i + 1];
        if (stops <= hi.stops) {
            // The first matching pair has lo.stops < stops, so the divisor is above zero. Rows (0,
            // 1) and (2, 3) at 0.5 stops give t = 0.25 and factor 1.5.
            const float t = (stops - lo.stops) / (hi.stops - lo.stops);
            return lo.factor + t * (hi.factor - lo.factor);
        }
    }
    return rows.back().factor;
}

float grain_response_at(const std::array<float, 11>& response, float lightness) {
    // fmax turns NaN into 0. Lightness 0.25 gives 2.5, halfway between entries 2 and 3.
    const float pos = std::fmin(std::fmax(lightness * 10.0f, 0.0f), 10.0f);
    if (pos >= 10.0f) return response[10];
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(pos), 9);
    const float t = pos - float(i);
    return response[i] + t * (response[i + 1] - response[i]);
}

}  // namespace film
