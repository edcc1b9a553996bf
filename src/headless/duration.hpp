#pragma once
// Durations as the command line prints them: the number in the largest of
// the units s, ms, µs and ns in which its whole part is at least 1, followed
// by the unit. Without a precision every significant decimal is written and
// trailing zeros are dropped (1.5s, 812.25ms, 40ns); with one the number is
// rounded half up to exactly that many decimals (12.35ms, 1.50s).
#include <chrono>
#include <optional>
#include <string>

namespace headless::duration {

std::string format(std::chrono::nanoseconds elapsed, std::optional<int> precision = std::nullopt);

}  // namespace headless::duration
