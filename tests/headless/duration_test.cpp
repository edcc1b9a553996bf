/*
 * Checks how a nanosecond count becomes text: each row of one table goes through format and is
 * compared with the exact string, first without a precision, then with one.
 */
#include "headless/duration.hpp"

#include <gtest/gtest.h>

namespace {

using std::chrono::nanoseconds;

struct Case {
    long long ns;
    std::optional<int> precision;
    const char* expected;
};

TEST(Duration, LargestUnitWithAWholePartOfAtLeastOne) {
    // The unit is picked before rounding: 999,999,000 ns is below a second, so two decimals give
    // 1000.00ms, not 1.00s.
    const Case cases[] = {
        {0, {}, "0ns"},
        {40, {}, "40ns"},
        {1'500, {}, "1.5\u00B5s"},
        {999'999, {}, "999.999\u00B5s"},
        {812'250'000, {}, "812.25ms"},
        {1'500'000'000, {}, "1.5s"},
        {2'000'000'000, {}, "2s"},
        {1'000'000'001, {}, "1.000000001s"},
        {61'000'000'000, {}, "61s"},
        // With a precision: rounded half up, exactly that many decimals.
        {12'345'000, 2, "12.35ms"},
        {12'344'999, 2, "12.34ms"},
        {1'500'000'000, 2, "1.50s"},
        {999'999'000, 2, "1000.00ms"},
        {40, 2, "40.00ns"},
        {1'999, 0, "2\u00B5s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(headless::duration::format(nanoseconds(c.ns), c.precision), c.expected) << c.ns;
    }
}

}  // namespace
