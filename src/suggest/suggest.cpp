/*
 * Turns a photo's measurements and its stated subjects into a short list of films with reasons and
 * cautions. The family comes from the caller or from the photo being monochrome; best() then has
 * weigh() list what speaks for and against each film, adds up the weights, sorts, and passes the
 * leaders to suggestion() for JSON. The weighed entries only point at notes and labels, whose text
 * is copied when the JSON is built, so the guidance must live until then.
 */
#include "suggest/suggest.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace suggest {

namespace {

using guidance::Verdict;

// Outweighs the two measured sides, which together add at most 2 either way.
constexpr std::int32_t SUBJECT_WEIGHT = 3;
constexpr float FLAT_BELOW = 5.0f;
constexpr float WIDE_ABOVE = 8.5f;
constexpr float MUTED_BELOW = 0.25f;
constexpr float VIVID_ABOVE = 0.6f;

// +1 for Plus and -1 for Minus, times `sign`; 0 for Neutral.
std::int32_t leaning(Verdict verdict, std::int32_t sign) {
    switch (verdict) {
        case Verdict::Minus: return -sign;
        case Verdict::Neutral: return 0;
        case Verdict::Plus: return sign;
    }
    return 0;
}

// The rule of one measured side: below `low` the photo wants more of what
// the note is about, above `high` less.
void by_measure(std::vector<Weighed>& out, const guidance::Note& note, float value, float low, std::string_view wants_more,
                float high, std::string_view wants_less) {
    // A value exactly on a bound, or between the two, adds nothing, so 5.0 stops counts as neither
    // flat nor wide.
    if (!note.verdict) return;
    if (value < low) {
        if (auto w = leaning(*note.verdict, 1)) out.push_back({wants_more, &note, w});
    } else if (value > high) {
        // The sign flips here: at 9 stops a film with more contrast gets -1, a caution, and one
        // with less gets +1, a reason.
        if (auto w = leaning(*note.verdict, -1)) out.push_back({wants_less, &note, w});
    }
}

std::span<const film::stock::Stock> family_of(Kind kind) {
    if (kind == Kind::Colour) return COLOUR_FILMS;
    return BLACK_AND_WHITE_FILMS;
}

}  // namespace

std::vector<Weighed> weigh(const guidance::Guidance& film, std::span<const Subject> subjects, float range,
                           float colour_p90) {
    std::vector<Weighed> out;
    for (Subject subject : subjects) {
        const bool people = subject == Subject::People;
        const guidance::Note& note = people ? film.people : film.landscape;
        if (!note.verdict) continue;
        // A neutral verdict weighs 0 and leaves no entry. Opposite verdicts on two subjects cancel
        // in the score (+3 and -3), yet both stay listed, one as a reason and one as a caution.
        if (auto w = leaning(*note.verdict, SUBJECT_WEIGHT)) out.push_back({people ? "people" : "landscape", &note, w});
    }
    by_measure(out, film.contrast, range, FLAT_BELOW, "a flat photo", WIDE_ABOVE, "a photo with a wide range");
    by_measure(out, film.colour, colour_p90, MUTED_BELOW, "muted colour", VIVID_ABOVE, "vivid colour");
    return out;
}

nlohmann::json note_json(std::string_view label, const guidance::Note& note) {
    return nlohmann::json{
        {"about", std::string(label)},
        {"why", std::string(note.why)},
        {"source", fmt::format("docs/research/film/{} \u00a7 {}", note.file, note.section)},
    };
}

nlohmann::json suggestion(film::stock::Stock stock, const guidance::Guidance& film, const std::vector<Weighed>& weighed) {
    nlohmann::json reasons = nlohmann::json::array(), cautions = nlohmann::json::array();
    for (const Weighed& entry : weighed) {
        if (entry.weight > 0) reasons.push_back(note_json(entry.label, *entry.note));
        if (entry.weight < 0) cautions.push_back(note_json(entry.label, *entry.note));
    }
    // Used whatever the note's verdict, so a film can have this reason beside real cautions.
    if (reasons.empty()) reasons.push_back(note_json("its character", film.contrast));
    return nlohmann::json{
        {"stock", std::string(film::stock::slug(stock))},
        {"name", film::stock::name(stock)},
        {"reasons", std::move(reasons)},
        {"cautions", std::move(cautions)},
    };
}

nlohmann::json best(Kind family, const measure::Measurements& measured, std::span<const Subject> subjects,
                    std::size_t n) {
    struct Scored {
        film::stock::Stock stock;
        const guidance::Guidance* film;
        std::vector<Weighed> weighed;
        std::int32_t score = 0;
    };
    std::vector<Scored> scored;
    for (film::stock::Stock stock : family_of(family)) {
        // ravev, which has no guidance, is in neither family, so the pointer can be dereferenced
        // below.
        const guidance::Guidance* film = guidance::of(stock);
        Scored entry{stock, film, weigh(*film, subjects, measured.range, measured.colour_p90)};
        for (const Weighed& w : entry.weighed) entry.score += w.weight;
        scored.push_back(std::move(entry));
    }
    // Stability keeps ties in list order: with no subjects, 6 stops and a p90 of 0.4, each film
    // scores 0 and the first ones listed win.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t i = 0; i < std::min(n, scored.size()); ++i)
        out.push_back(suggestion(scored[i].stock, *scored[i].film, scored[i].weighed));
    return out;
}

nlohmann::json suggest(const image_buf::RgbImage& photo, std::span<const Subject> subjects, std::optional<Kind> kind) {
    const measure::Measurements measured = measure::measure(photo);
    nlohmann::json suggestions;
    // A kind that was asked for wins over the monochrome test.
    if (kind) {
        suggestions = best(*kind, measured, subjects, 3);
    } else if (measured.monochrome) {
        suggestions = best(Kind::BlackAndWhite, measured, subjects, 3);
    } else {
        // The black-and-white film comes last, whatever the scores.
        suggestions = best(Kind::Colour, measured, subjects, 2);
        for (auto& entry : best(Kind::BlackAndWhite, measured, subjects, 1)) suggestions.push_back(std::move(entry));
    }
    return nlohmann::json{{"suggestions", std::move(suggestions)}, {"measurements", measured.to_json()}};
}

}  // namespace suggest
