/*
 * Keeps the table of sample photos and builds the address a credit line opens. The JPEG bytes are
 * embedded in the program, and photos pairs them by position with their texts and links.
 * credit_link does not depend on that table: it extends whatever link it is given and encodes the
 * site name through percent_encoded.
 */
#include "app/windows/tour/photos.hpp"

#include <fmt/format.h>

#include "util/embed.hpp"

KAVRIK_EMBED(kavrik_tour_0, KAVRIK_TOUR_PHOTOS "/0-storm.jpg")
KAVRIK_EMBED(kavrik_tour_1, KAVRIK_TOUR_PHOTOS "/1-dune.jpg")
KAVRIK_EMBED(kavrik_tour_2, KAVRIK_TOUR_PHOTOS "/2-ladybird.jpg")
KAVRIK_EMBED(kavrik_tour_3, KAVRIK_TOUR_PHOTOS "/3-yellowflower.jpg")
KAVRIK_EMBED(kavrik_tour_4, KAVRIK_TOUR_PHOTOS "/4-aqua.jpg")
KAVRIK_EMBED(kavrik_tour_5, KAVRIK_TOUR_PHOTOS "/5-freshflower.jpg")
KAVRIK_EMBED(kavrik_tour_6, KAVRIK_TOUR_PHOTOS "/6-raindrops.jpg")

namespace app::tour {

namespace {

constexpr std::string_view SOURCE = "https://git.mate-desktop.org/mate-backgrounds/tree/nature/";

std::string source(std::string_view file) { return fmt::format("{}{}", SOURCE, file); }

}  // namespace

// Both tables are built on the first call and stay constant, so the returned reference and the
// views in it remain valid until the statics are destroyed.
const std::array<Photo, PHOTO_COUNT>& photos() {
    // The links are the photos' pages in the collection they come from;
    // the strings live as long as the program.
    static const std::array<std::string, PHOTO_COUNT> links = {
        source("Storm.jpg"),        source("Dune.jpg"),        source("LadyBird.jpg"), source("YellowFlower.jpg"),
        source("Aqua.jpg"),         source("FreshFlower.jpg"), source("RainDrops.jpg"),
    };
    // Photo holds views, so links has to be declared before this table. The embedded number and
    // the index into links must move together when an entry is moved.
    static const std::array<Photo, PHOTO_COUNT> all = {{
        {KAVRIK_EMBEDDED(kavrik_tour_0), "Sergey Nazarov", links[0], "Ilford HP5 Plus 400"},
        {KAVRIK_EMBEDDED(kavrik_tour_1), "Marco Cogoni", links[1], "Fujifilm Velvia 50"},
        {KAVRIK_EMBEDDED(kavrik_tour_2), "Charles Barbin", links[2], "Kodak Vision3 250D"},
        {KAVRIK_EMBEDDED(kavrik_tour_3), "Charles Barbin", links[3], "Kodak Gold 200"},
        {KAVRIK_EMBEDDED(kavrik_tour_4), "Charles Barbin", links[4], "Kodak Tri-X 400"},
        {KAVRIK_EMBEDDED(kavrik_tour_5), "Jens Ansorg", links[5], "Kodak Ektar 100"},
        {KAVRIK_EMBEDDED(kavrik_tour_6), "blackcombwhistler07", links[6], "Fujifilm Pro 400H"},
    }};
    return all;
}

std::string percent_encoded(std::string_view text) {
    std::string out;
    // Unsigned bytes keep values above 0x7F positive for the hex format: "é" in UTF-8 becomes
    // %C3%A9.
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) out += char(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

// With the link "p?x=1#top" and the site "a b" the result is
// "p?x=1&utm_source=a%20b&utm_medium=referral#top".
std::string credit_link(std::string_view link, std::string_view site) {
    std::string_view fragment;
    // The fragment comes off first, because a query added after "#" would belong to the fragment,
    // and a "?" inside the fragment must not count as a query.
    if (const std::size_t hash = link.find('#'); hash != std::string_view::npos) {
        fragment = link.substr(hash);
        link = link.substr(0, hash);
    }
    std::string out(link);
    // A link whose query is left open ("...?" or "...&") needs no joiner.
    if (out.empty() || (out.back() != '?' && out.back() != '&'))
        out += link.find('?') == std::string_view::npos ? '?' : '&';
    out += fmt::format("utm_source={}&utm_medium=referral", percent_encoded(site));
    out += fragment;
    return out;
}

}  // namespace app::tour
