#pragma once
// The loupe's state: whether it is on, its magnification, and what the
// Loupe section of the develop tab is asked to do the next time it is drawn
// (the section opens the loupe and takes the request).
#include <cstdint>
#include <optional>

namespace app::loupe {

enum class SectionRequest : std::uint8_t {
    Open,   // open the Loupe section and turn the loupe on
    Close,  // turn the loupe off
};

struct Loupe {
    bool on = false;                        // the loupe is shown
    float magnification = 1.0f;             // 1.0 at start
    std::optional<SectionRequest> request;  // taken by the Loupe section
};

}  // namespace app::loupe
