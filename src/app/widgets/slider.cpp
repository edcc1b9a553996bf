#include "app/widgets/slider.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace app::widgets::slider {

namespace {

// The exponent of the multiplier scale: 50 is ×1, 100 is ×2^2.3.
constexpr double MULTIPLIER_POWER = 2.3;

bool dropped(UChar32 c) { return u_isUWhiteSpace(c) || c == '%' || c == '+' || c == 'x' || c == 'X' || c == 0xD7; }

}  // namespace

std::optional<float> read_in(settings::ReadOut kind, std::string_view text) {
    std::string kept;
    int32_t at = 0;
    while (at < int32_t(text.size())) {
        const int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(text.data(), at, int32_t(text.size()), c);
        if (c < 0) return std::nullopt;
        if (dropped(c)) continue;
        if (c == ',') kept += '.';
        else if (c == 0x2212) kept += '-';
        else kept.append(text.substr(std::size_t(start), std::size_t(at - start)));
    }
    const std::optional<double> number = settings::parse_number(kept);
    if (!number) return std::nullopt;
    const float value = float(*number);
    if (!std::isfinite(value)) return std::nullopt;
    switch (kind) {
        case settings::ReadOut::Plain:
        case settings::ReadOut::Percent: return value;
        case settings::ReadOut::SignedFrom50: return value + 50.0f;
        case settings::ReadOut::Multiplier:
            return float(50.0 * std::pow(std::max(double(value), 0.0), 1.0 / MULTIPLIER_POWER));
    }
    return std::nullopt;
}

}  // namespace app::widgets::slider
