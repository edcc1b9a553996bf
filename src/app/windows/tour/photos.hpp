#pragma once
// The tour's sample photos, compiled into the program (photos/, with their
// licence), and the credit line's link.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/windows/tour/tour.hpp"

namespace app::tour {

struct Photo {
    std::span<const std::uint8_t> jpeg;  // the compressed photo
    std::string_view author;             // who took it
    std::string_view link;               // where the photo comes from
    std::string_view film;               // the film whose look it shows
};

// The seven photos, in slideshow order.
const std::array<Photo, PHOTO_COUNT>& photos();

// The name of the program's own site, sent with a credit link so the
// photo's page knows where its visitor came from.
inline constexpr std::string_view REFERRAL_SITE = "kavrik.app";

// `link` with the referral query (utm_source = `site`, utm_medium =
// "referral") appended after "?", or after "&" when the link has a query
// already; the values percent-encoded. A fragment stays at the end.
std::string credit_link(std::string_view link, std::string_view site = REFERRAL_SITE);

// Every byte outside letters, digits and "-._~" as %XX (upper-case hex).
std::string percent_encoded(std::string_view text);

}  // namespace app::tour
