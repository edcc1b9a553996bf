/*
 * Splits a duration into a whole part and an integer fraction of its unit, then writes the
 * decimals with integer arithmetic alone, so no floating-point error can shift a digit. Negative
 * durations print as 0ns when no precision is given.
 */
#include "headless/duration.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace headless::duration {

std::string format(std::chrono::nanoseconds elapsed, std::optional<int> precision) {
    std::uint64_t ns = elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
    // The whole part, the fraction as an integer of `digits` decimals, the unit.
    std::uint64_t whole = ns;
    std::uint64_t fraction = 0;
    int digits = 0;
    const char* unit = "ns";
    if (ns >= 1'000'000'000) {
        whole = ns / 1'000'000'000, fraction = ns % 1'000'000'000, digits = 9, unit = "s";
    } else if (ns >= 1'000'000) {
        whole = ns / 1'000'000, fraction = ns % 1'000'000, digits = 6, unit = "ms";
    } else if (ns >= 1'000) {
        whole = ns / 1'000, fraction = ns % 1'000, digits = 3, unit = "\u00B5s";
    }

    std::string decimals;
    if (!precision) {
        if (fraction > 0) {
            // Padding keeps leading zeros: 1'050'000 ns has fraction 50000, written "050000" and
            // trimmed to 1.05ms.
            decimals = fmt::format("{:0{}}", fraction, digits);
            while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
        }
    } else if (*precision > 0 || digits > 0) {
        int p = *precision < 0 ? 0 : *precision;
        if (p >= digits) {
            decimals = digits > 0 ? fmt::format("{:0{}}", fraction, digits) : std::string();
            decimals.append(static_cast<std::size_t>(p - digits), '0');
        } else {
            std::uint64_t scale = 1;
            // For 12'345'678 ns at precision 2 the scale is 10'000: 345678 keeps 34, and the rest
            // 5678 rounds it up to 12.35ms.
            for (int i = p; i < digits; ++i) scale *= 10;
            std::uint64_t kept = fraction / scale;
            if ((fraction % scale) * 2 >= scale) ++kept;
            std::uint64_t limit = 1;
            for (int i = 0; i < p; ++i) limit *= 10;
            // Rounding can carry into the whole part. The unit stays as chosen: 999'996'000 ns at
            // precision 2 gives 1000.00ms.
            if (kept >= limit) {
                ++whole;
                kept = 0;
            }
            if (p > 0) decimals = fmt::format("{:0{}}", kept, p);
        }
    }
    return decimals.empty() ? fmt::format("{}{}", whole, unit) : fmt::format("{}.{}{}", whole, decimals, unit);
}

}  // namespace headless::duration
