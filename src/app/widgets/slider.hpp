#pragma once
// The notation of slider values: how a typed text reads back into a value
// on the slider's 0..100 scale, by the row's display kind.
#include <optional>
#include <string_view>

#include "settings/settings.hpp"

namespace app::widgets::slider {

// Reads a typed slider value: "," is a decimal point, "−" a minus sign;
// white space, "%", "+", "x", "X" and "×" are dropped. Plain and percent
// values are taken as they are, a signed value from 50 gets 50 added, a
// multiplier m becomes 50 × m^(1 / 2.3). None when the rest is not a number.
std::optional<float> read_in(settings::ReadOut kind, std::string_view text);

}  // namespace app::widgets::slider
