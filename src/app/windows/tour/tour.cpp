/*
 * Creates a tour at a given step and moves it on by value, returning none once it has ended.
 */
#include "app/windows/tour/tour.hpp"

#include <algorithm>

namespace app::tour {

Tour Tour::at(std::size_t step) {
    Tour t;
    t.step = std::min(step, STEP_COUNT - 1);
    return t;
}

std::optional<Tour> answered(Tour tour, Answer answer) {
    switch (answer) {
        case Answer::Next:
            // On step 3, 3 + 1 reaches STEP_COUNT.
            if (tour.step + 1 >= STEP_COUNT) return std::nullopt;
            ++tour.step;
            return tour;
        case Answer::Back:
            // The step is unsigned and would wrap to a huge number below zero.
            if (tour.step > 0) --tour.step;
            return tour;
        case Answer::Done: return std::nullopt;
    }
    return tour;
}

}  // namespace app::tour
