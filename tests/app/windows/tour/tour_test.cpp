/*
 * Pins down the guided tour without opening a window: stepping through its answers, the timing of
 * the photo slideshow, the size and cropping arithmetic, the small markup of the texts, and the
 * photo credits. The clock, the step and the sizes are passed in as arguments, so a case is a
 * plain call with fixed numbers. slide() turns the time into a photo and a fade, and that fade is
 * what credit_opacity() and credits_next() take. The texts test goes through both languages and
 * leaves the last one, English, set.
 */
#include "app/windows/tour/tour.hpp"

#include <gtest/gtest.h>

#include "app/viewer/cover.hpp"
#include "app/windows/tour/markup.hpp"
#include "app/windows/tour/photos.hpp"
#include "app/windows/tour/slideshow.hpp"
#include "i18n/i18n.hpp"

namespace app::tour {
namespace {

using markup::Run;
using K = Run::Kind;

// answered() hands back an optional tour, and an empty one means the tour is over. Back on the
// first step is not an end: it gives step 0 again.
TEST(TourSteps, NextBackAndDone) {
    std::optional<Tour> t = Tour::at(0);
    t = answered(*t, Answer::Back);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->step, 0u);  // never before the first
    for (std::size_t i = 1; i < STEP_COUNT; ++i) {
        t = answered(*t, Answer::Next);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->step, i);
    }
    // Neither call stores its result, so t is still on step 3 for both: Next from there ends the
    // tour, Back from there gives 2.
    EXPECT_FALSE(answered(*t, Answer::Next));  // past the last step
    EXPECT_EQ(answered(*t, Answer::Back)->step, 2u);
    EXPECT_FALSE(answered(Tour::at(1), Answer::Done));
    EXPECT_EQ(Tour::at(99).step, 3u);  // the harness asks beyond the last
}

TEST(Slideshow, HoldsFadesAndWakesAtTheNextFade) {
    struct Case {
        double elapsed;
        std::size_t current;
        float fade;
        std::optional<double> wake;
    };
    // Each photo takes 6 s: it holds for 4.8 s, then fades for 1.2 s along a smoothstep curve. At
    // 5.7 s the fade is (5.7 - 4.8) / 1.2 = 0.75 of the way, and 3 * 0.75^2 - 2 * 0.75^3 =
    // 0.84375. While a photo holds, wake is the time left until its fade, so 1.0 gives 3.8; during
    // a fade there is no wake time.
    const Case cases[] = {
        {0.0, 0, 0.0f, 4.8},
        {1.0, 0, 0.0f, 3.8},
        {4.8, 0, 0.0f, 0.0},
        {5.4, 0, 0.5f, std::nullopt},   // the middle of the fade
        {5.7, 0, 0.84375f, std::nullopt},
        {6.0, 1, 0.0f, 4.8},
        {41.9, 6, 0.980324f, std::nullopt},  // the last photo fades into the first
        {42.0, 0, 0.0f, 4.8},           // seven photos take 42 s
    };
    for (const Case& c : cases) {
        // The step passed is 2, yet the expected photo depends on the elapsed time alone: the step
        // picks the photo only under reduced motion.
        const Slide s = slide(100.0 + c.elapsed, 100.0, false, 2);
        EXPECT_EQ(s.current, c.current) << c.elapsed;
        EXPECT_EQ(s.next, (c.current + 1) % PHOTO_COUNT) << c.elapsed;
        EXPECT_NEAR(s.fade, c.fade, 1e-4) << c.elapsed;
        ASSERT_EQ(s.repaint_after.has_value(), c.wake.has_value()) << c.elapsed;
        if (c.wake) {
            // Adding 100 to the elapsed time and taking it away again rounds, hence a tolerance
            // instead of equality.
            EXPECT_NEAR(*s.repaint_after, *c.wake, 1e-9) << c.elapsed;
        }
        EXPECT_TRUE(s.repaint);
    }
}

TEST(Slideshow, ReducedMotionFollowsTheStepAndStaysStill) {
    for (std::size_t step = 0; step < STEP_COUNT; ++step) {
        // 5.4 s after the start would be the middle of a fade with motion on, so a fade of 0 here
        // shows that the clock is ignored.
        const Slide s = slide(105.4, 100.0, true, step);
        EXPECT_EQ(s.current, step);  // step 0 HP5 Plus, step 3 Gold 200
        EXPECT_EQ(s.fade, 0.0f);
        EXPECT_FALSE(s.repaint);
        EXPECT_FALSE(s.repaint_after);
        EXPECT_EQ(credit_opacity(s.fade), 1.0f);
    }
    EXPECT_EQ(photos()[slide(0, 0, true, 0).current].film, "Ilford HP5 Plus 400");
    EXPECT_EQ(photos()[slide(0, 0, true, 3).current].film, "Kodak Gold 200");
}

// The credit is gone exactly at the middle of the fade, which is also where credits_next()
// switches to the next photo, so the names change while nothing is drawn.
TEST(Slideshow, CreditFadesOutAndBackForTheNextPhoto) {
    EXPECT_EQ(credit_opacity(0.0f), 1.0f);
    EXPECT_EQ(credit_opacity(0.5f), 0.0f);
    EXPECT_EQ(credit_opacity(1.0f), 1.0f);
    EXPECT_FALSE(credits_next(0.49f));
    EXPECT_TRUE(credits_next(0.5f));
}

// 800 by 600 less 48 is 752 by 552, within the bounds. 400 by 300 would give 352 by 252 and is
// raised to 480 by 400; 2000 by 1200 is cut to 820 by 640.
TEST(TourModal, SizeIsTheWindowLess48WithinItsBounds) {
    EXPECT_EQ(modal_size({400.0f, 300.0f}), (window::Vec2{480.0f, 400.0f}));
    EXPECT_EQ(modal_size({2000.0f, 1200.0f}), (window::Vec2{820.0f, 640.0f}));
    EXPECT_EQ(modal_size({800.0f, 600.0f}), (window::Vec2{752.0f, 552.0f}));
}

// Both arguments are width over height, the area's first and then the photo's. At 2 over 1 only 1
// / 2 of the photo's height fits, taken from the top; at 0.5 over 1 half of the width fits, with a
// margin of 0.25 on each side.
TEST(TourPhoto, FillsItsAreaKeepingTheTopOrTheMiddle) {
    // A wide area over a square photo: the top part.
    EXPECT_EQ(fill_uv(2.0f, 1.0f), (window::Rect{{0.0f, 0.0f}, {1.0f, 0.5f}}));
    // A tall area over a wide photo: the middle.
    EXPECT_EQ(fill_uv(0.5f, 1.0f), (window::Rect{{0.25f, 0.0f}, {0.75f, 1.0f}}));
    EXPECT_EQ(fill_uv(0.6f, 0.6f), (window::Rect{{0.0f, 0.0f}, {1.0f, 1.0f}}));
}

TEST(TourMarkup, BoldRunsKeyCapsAndUnclosedMarks) {
    struct Case {
        const char* text;
        markup::Paragraph runs;
    };
    // A mark that never closes stays in the text as typed. Inside a closed pair the other mark is
    // literal, so whichever opens first wins, and marks that touch leave no empty run between
    // them.
    const Case cases[] = {
        {"Press [K] to search", {{K::Plain, "Press "}, {K::Key, "K"}, {K::Plain, " to search"}}},
        {"a *bold* b", {{K::Plain, "a "}, {K::Bold, "bold"}, {K::Plain, " b"}}},
        {"one * star and all after", {{K::Plain, "one * star and all after"}}},
        {"an [open cap", {{K::Plain, "an [open cap"}}},
        {"*no [nest]* here", {{K::Bold, "no [nest]"}, {K::Plain, " here"}}},
        {"[a*b] *c*", {{K::Key, "a*b"}, {K::Plain, " "}, {K::Bold, "c"}}},
        {"[Z][F]", {{K::Key, "Z"}, {K::Key, "F"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(markup::runs(c.text), c.runs) << c.text;

    // Blank lines, however many in a row, part paragraphs, and space at the two ends of a
    // paragraph goes. The single line break inside the first one stays, and so does the space
    // before the key cap.
    const auto paragraphs = markup::parse("\n  first line\nstill first  \n\n\n second [K] \n\n   ");
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[0], (markup::Paragraph{{K::Plain, "first line\nstill first"}}));
    EXPECT_EQ(paragraphs[1], (markup::Paragraph{{K::Plain, "second "}, {K::Key, "K"}}));

    // Each word keeps the one space after it, and a further space becomes a word of its own, so
    // joining the words gives the text back.
    EXPECT_EQ(markup::words("Zoom with the  wheel"),
              (std::vector<std::string>{"Zoom ", "with ", "the ", " ", "wheel"}));
}

TEST(TourTexts, EveryStepParsesInBothLanguages) {
    for (i18n::Lang lang : {i18n::Lang::Spanish, i18n::Lang::English}) {
        i18n::set_language(lang);
        for (const StepTexts& step : TOUR_STEPS) {
            ASSERT_TRUE(i18n::lookup(step.title)) << step.title;
            ASSERT_TRUE(i18n::lookup(step.body)) << step.body;
            const auto paragraphs = markup::parse(i18n::text(step.body));
            EXPECT_GE(paragraphs.size(), 2u) << step.body;
            // Every mark closes: no stray "*" or "[" reaches the screen.
            for (const auto& p : paragraphs)
                for (const markup::Run& r : p)
                    if (r.kind == K::Plain) {
                        // runs() leaves an unclosed mark in a plain run, so finding one here means
                        // that a translation forgot to close it.
                        EXPECT_EQ(r.text.find_first_of("*["), std::string::npos) << r.text;
                    }
        }
    }
}

// A query that is already there takes an ampersand, a bare question mark takes nothing more, and a
// fragment stays behind the query.
TEST(TourCredit, ReferralQueryJoinsWithQuestionMarkOrAmpersand) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.org/p/ana", "https://example.org/p/ana?utm_source=kavrik.app&utm_medium=referral"},
        {"https://example.org/p?id=7", "https://example.org/p?id=7&utm_source=kavrik.app&utm_medium=referral"},
        {"https://example.org/p?", "https://example.org/p?utm_source=kavrik.app&utm_medium=referral"},
        {"https://example.org/p#top", "https://example.org/p?utm_source=kavrik.app&utm_medium=referral#top"},
    };
    for (const auto& [link, expected] : cases) EXPECT_EQ(credit_link(link), expected);
    // The second argument takes the place of the default source and is encoded, so its ampersand
    // and equals sign cannot start a parameter.
    EXPECT_EQ(credit_link("https://example.org/", "my site&x=1"),
              "https://example.org/?utm_source=my%20site%26x%3D1&utm_medium=referral");
    EXPECT_EQ(percent_encoded("a-b_c.d~é"), "a-b_c.d~%C3%A9");
}

TEST(TourPhotos, SevenPhotosThatDecodeWithTheirFilmsInOrder) {
    const char* films[] = {"Ilford HP5 Plus 400", "Fujifilm Velvia 50", "Kodak Vision3 250D", "Kodak Gold 200",
                           "Kodak Tri-X 400",     "Kodak Ektar 100",    "Fujifilm Pro 400H"};
    // films is indexed up to PHOTO_COUNT, so a photo added to the tour needs its entry in this
    // list too.
    for (std::size_t i = 0; i < PHOTO_COUNT; ++i) {
        const Photo& p = photos()[i];
        EXPECT_EQ(p.film, films[i]);
        EXPECT_FALSE(p.author.empty());
        EXPECT_TRUE(p.link.starts_with("https://"));
        const window::ColorImage image = cover::decode(p.jpeg, cover::Format::Jpeg);
        EXPECT_EQ(image.width, 600u);
        EXPECT_EQ(image.height, 1000u);
    }
}

}  // namespace
}  // namespace app::tour
