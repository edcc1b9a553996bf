#pragma once
// The welcome tour in progress: four steps beside a slideshow of seven
// sample photos. It opens by itself on a user's first start and again with
// the Tour command; the harness may pose any step. Its pictures are
// uploaded when first shown and released with the tour.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "window/textures.hpp"

namespace app::tour {

inline constexpr std::size_t STEP_COUNT = 4;
inline constexpr std::size_t PHOTO_COUNT = 7;

// One step's texts (catalog keys). The body marks *bold* runs and [key] caps.
struct StepTexts {
    std::string_view title;
    std::string_view body;
};
inline constexpr std::array<StepTexts, STEP_COUNT> TOUR_STEPS = {{
    {"tour.welcome_title", "tour.welcome_body"},
    {"tour.look_title", "tour.look_body"},
    {"tour.keys_title", "tour.keys_body"},
    {"tour.apps_title", "tour.apps_body"},
}};

// What the tour was told in one frame.
enum class Answer : std::uint8_t {
    Next,  // the next step; past the last one the tour ends
    Back,  // the step before (never before the first)
    Done,  // the tour ends
};

struct Tour {
    std::optional<double> started;  // input time of the first drawing; none until then
    std::array<window::TextureHandle, PHOTO_COUNT> textures{};  // photo i once shown
    std::size_t step = 0;           // 0 to STEP_COUNT - 1

    // A fresh tour at `step` (the last one at most), nothing shown yet.
    static Tour at(std::size_t step);
};

// The tour after an answer; none when it ended (its pictures go with it).
std::optional<Tour> answered(Tour tour, Answer answer);

}  // namespace app::tour
