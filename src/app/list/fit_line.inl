// fit_line's body (a template, so the measure is inlined).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app::browser {

template <class Measure>
std::string fit_line(std::string_view text, float max_width, Measure&& width_of) {
    constexpr std::string_view ellipsis = "\u2026";
    if (!(width_of(text) > max_width)) return std::string(text);
    // The byte lengths at which whole UTF-8 characters end, shortest first;
    // a longer start is never narrower, so the longest that fits is found by
    // halving.
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    }
    auto with_ellipsis = [&](std::size_t end) {
        std::string s(text.substr(0, end));
        s.append(ellipsis);
        return s;
    };
    std::size_t lo = 0;            // ends[0 .. lo) fit
    std::size_t hi = ends.size();  // ends[hi ..) do not
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (width_of(with_ellipsis(ends[mid])) > max_width) hi = mid;
        else lo = mid + 1;
    }
    return lo == 0 ? std::string(ellipsis) : with_ellipsis(ends[lo - 1]);
}

}  // namespace app::browser
