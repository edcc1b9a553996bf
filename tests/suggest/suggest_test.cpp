// The suggestion rules on chosen measurements, and their answer's form.
#include "suggest/suggest.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using suggest::Kind;
using suggest::Subject;
using suggest::measure::Measurements;

// Only these three values are set; the other measurements keep their defaults.
Measurements measured(float range, float colour_p90, bool monochrome = false) {
    Measurements m;
    m.range = range;
    m.colour_p90 = colour_p90;
    m.monochrome = monochrome;
    return m;
}

std::vector<std::string> stocks_of(const json& suggestions) {
    std::vector<std::string> out;
    for (const json& s : suggestions) out.push_back(s["stock"].get<std::string>());
    return out;
}

std::vector<std::string> about(const json& entries) {
    std::vector<std::string> out;
    for (const json& e : entries) out.push_back(e["about"].get<std::string>());
    return out;
}

// The two colour films and the black-and-white one of the default mix.
json mix(const Measurements& m, std::vector<Subject> subjects) {
    json out = suggest::best(Kind::Colour, m, subjects, 2);
    // The call returns an array even for a single film, so its first element is taken to keep the
    // mix flat.
    out.push_back(suggest::best(Kind::BlackAndWhite, m, subjects, 1)[0]);
    return out;
}

TEST(Suggest, AModeratePhotoWithoutSubjectsKeepsTheCandidateOrder) {
    // A range of 6.5 and a colour of 0.4 lie inside the bounds tested further down, 5 to 8.5 and
    // 0.25 to 0.6, so neither rule applies and no film gains or loses weight.
    const json got = mix(measured(6.5f, 0.4f), {});
    EXPECT_EQ(stocks_of(got), (std::vector<std::string>{"cinestill800t", "pro400h", "acros100"}));
    for (const json& s : got) {
        // A film that no rule favours still gets a reason, drawn from its contrast note, so the
        // list of reasons is not empty.
        EXPECT_EQ(about(s["reasons"]), std::vector<std::string>{"its character"}) << s["stock"];
        EXPECT_EQ(s["cautions"], json::array());
    }
    EXPECT_EQ(got[0]["name"], "CineStill 800T");
    EXPECT_EQ(got[1]["reasons"][0],
              (json{{"about", "its character"},
                    {"why", "Pro 400H has soft contrast and a wide latitude that forgives overexposure especially well."},
                    {"source", "docs/research/film/contrast.md \u00a7 Fujifilm Pro 400H"}}));
}

TEST(Suggest, SubjectsMoveTheFilmsThatHaveANoteOnThem) {
    const Measurements m = measured(6.5f, 0.4f);
    const json people = mix(m, {Subject::People});
    // The first film of the plain order has no note on people and falls behind the two that have a
    // favourable one.
    EXPECT_EQ(stocks_of(people), (std::vector<std::string>{"pro400h", "portra400", "acros100"}));
    EXPECT_EQ(about(people[0]["reasons"]), std::vector<std::string>{"people"});

    // The films the subject counts against carry it as a caution.
    const json all_colour = suggest::best(Kind::Colour, m, std::vector{Subject::People}, 8);
    for (const json& s : all_colour) {
        // Only an unfavourable note becomes a caution. A film with a neutral note or none is
        // listed without one.
        const bool unsuited = s["stock"] == "ektar100" || s["stock"] == "velvia50";
        EXPECT_EQ(about(s["cautions"]), unsuited ? std::vector<std::string>{"people"} : std::vector<std::string>{})
            << s["stock"];
    }
    EXPECT_EQ(stocks_of(all_colour).back(), "velvia50");
    const json bw = suggest::best(Kind::BlackAndWhite, m, std::vector{Subject::People}, 6);
    EXPECT_EQ(stocks_of(bw).back(), "orthoplus80");

    // A subject given twice counts twice.
    const json twice = suggest::best(Kind::Colour, m, std::vector{Subject::People, Subject::People}, 2);
    EXPECT_EQ(stocks_of(twice), (std::vector<std::string>{"pro400h", "portra400"}));
    // Each mention adds its own reason as well as its weight, so duplicates are not merged.
    EXPECT_EQ(about(twice[1]["reasons"]), (std::vector<std::string>{"people", "people"}));
}

TEST(Suggest, RangeAndColourWeighAgainstContrastAndColourNotes) {
    // A flat, muted landscape: Velvia 3 + 1 + 1, Ektar 3 + 0 + 1.
    const json flat = suggest::best(Kind::Colour, measured(4.0f, 0.2f), std::vector{Subject::Landscape}, 8);
    EXPECT_EQ(stocks_of(flat)[0], "velvia50");
    // Reasons follow the order of the rules: subjects first, then range, then colour.
    EXPECT_EQ(about(flat[0]["reasons"]), (std::vector<std::string>{"landscape", "a flat photo", "muted colour"}));
    EXPECT_EQ(stocks_of(flat)[1], "ektar100");
    // Its contrast note is neutral, so the flat photo adds 0 and leaves no reason behind.
    EXPECT_EQ(about(flat[1]["reasons"]), (std::vector<std::string>{"landscape", "muted colour"}));
    // Pro 400H: less contrast and less colour, both against a flat, muted photo.
    const auto pro = std::find_if(flat.begin(), flat.end(), [](const json& s) { return s["stock"] == "pro400h"; });
    // The same two findings that favour the first film appear here as cautions, since the sign of
    // a weight decides which list it goes to.
    EXPECT_EQ(about((*pro)["cautions"]), (std::vector<std::string>{"a flat photo", "muted colour"}));

    // A wide range and vivid colour turn both rules round.
    const json wide = suggest::best(Kind::Colour, measured(9.0f, 0.7f), {}, 8);
    EXPECT_EQ(stocks_of(wide)[0], "pro400h");
    EXPECT_EQ(about(wide[0]["reasons"]), (std::vector<std::string>{"a photo with a wide range", "vivid colour"}));
    EXPECT_EQ(about(wide.back()["cautions"]), (std::vector<std::string>{"a photo with a wide range", "vivid colour"}));
    EXPECT_EQ(wide.back()["stock"], "velvia50");

    // CineStill has no people or landscape notes: only these rules move it.
    const auto* cinestill = suggest::guidance::of(film::stock::Stock::CineStill800T);
    // Subjects without a note add no entry at all, not one of weight zero.
    EXPECT_TRUE(suggest::weigh(*cinestill, std::vector{Subject::People, Subject::Landscape}, 6.5f, 0.4f).empty());
    // The boundaries themselves weigh nothing.
    const auto* velvia = suggest::guidance::of(film::stock::Stock::Velvia50);
    // This film reacts to both rules, as shown above, so an empty result means that the bounds
    // themselves are excluded: only a range below 5.0 or above 8.5, or a colour below 0.25 or
    // above 0.6, counts.
    EXPECT_TRUE(suggest::weigh(*velvia, {}, 5.0f, 0.25f).empty());
    EXPECT_TRUE(suggest::weigh(*velvia, {}, 8.5f, 0.6f).empty());
}

TEST(Suggest, TheFamilyFollowsTheKindOrThePhoto) {
    image_buf::RgbImage grey(64, 48);
    // Dividing by 3 gives the pixel and the remainder by 64 its column, so the three channels of a
    // pixel are equal and the image is a grey ramp from 0 to 63/64.
    for (std::size_t i = 0; i < grey.data.size(); ++i) grey.data[i] = float(i / 3 % 64) / 64.0f;
    const std::vector<std::string> bw = {"acros100", "hp5plus400", "orthoplus80", "doublex5222", "tmax400", "trix400"};
    auto is_bw = [&](const std::string& slug) { return std::find(bw.begin(), bw.end(), slug) != bw.end(); };

    // Without a kind the photo decides, and a monochrome one gets black-and-white films only.
    const json mono = suggest::suggest(grey, {}, std::nullopt);
    ASSERT_TRUE(mono["measurements"]["monochrome"].get<bool>());
    for (const std::string& s : stocks_of(mono["suggestions"])) EXPECT_TRUE(is_bw(s)) << s;
    // A given kind overrides the photo: the same grey image now gets three colour films.
    const json colour = suggest::suggest(grey, {}, Kind::Colour);
    ASSERT_EQ(colour["suggestions"].size(), 3u);
    for (const std::string& s : stocks_of(colour["suggestions"])) EXPECT_FALSE(is_bw(s)) << s;

    // A colourful photo: two colour films, then one black-and-white film.
    image_buf::RgbImage colourful = grey;
    // Weakening only the blue channel turns the ramp yellow, so the photo no longer counts as
    // monochrome and the default mix applies.
    for (std::size_t i = 0; i < colourful.pixel_count(); ++i) colourful.data[i * 3 + 2] *= 0.2f;
    const json both = suggest::suggest(colourful, std::vector{Subject::Landscape}, std::nullopt);
    const auto slugs = stocks_of(both["suggestions"]);
    // The number is asserted first because the lines below index three entries.
    ASSERT_EQ(slugs.size(), 3u);
    EXPECT_FALSE(is_bw(slugs[0]));
    EXPECT_FALSE(is_bw(slugs[1]));
    EXPECT_TRUE(is_bw(slugs[2]));
    // The same input must give the same answer, order and texts included.
    EXPECT_EQ(suggest::suggest(colourful, std::vector{Subject::Landscape}, std::nullopt), both);
}

}  // namespace
