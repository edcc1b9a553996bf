#pragma once
// The welcome tour in progress: its step and when it began (set when its
// first step is drawn). Its pictures and drawing live beside it.
#include <cstddef>
#include <optional>

namespace app::tour {

struct Tour {
    std::optional<double> started;  // input time of the first drawing; none until then
    std::size_t step = 0;           // from 0
};

}  // namespace app::tour
