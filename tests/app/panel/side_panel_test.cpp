// The side panel: its width, what stands above its tabs, and the develop
// tab driven through the whole window frame by frame: a focus request
// opens a folded section, an arrow step or a typed value over three photos
// is one edit of all three, undone in one step, and nothing is written
// while the tab is only drawn.
#include "app/panel/side_panel.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "app/posed_app.hpp"
#include "app/widgets/focus.hpp"
#include "i18n/i18n.hpp"

namespace app {
namespace {

using app_testing::photos;
using app_testing::Posed;
using film::stock::Stock;

TEST(SidePanel, WidthIsTheFixedOneOrTheStoredOneWithinItsLimits) {
    EXPECT_EQ(side_panel::width_of(340.0f, std::nullopt), 340.0f);
    // The first width is held between 300 and 440. NaN compares false with both limits, so it
    // needs its own answer, 340. A second width, when given, replaces the first and skips the
    // limits.
    EXPECT_EQ(side_panel::width_of(120.0f, std::nullopt), 300.0f);
    EXPECT_EQ(side_panel::width_of(900.0f, std::nullopt), 440.0f);
    EXPECT_EQ(side_panel::width_of(std::nanf(""), std::nullopt), 340.0f);
    EXPECT_EQ(side_panel::width_of(340.0f, 260.0f), 260.0f) << "the harness may go below the limits";
}

TEST(SidePanel, AboveTheTabs) {
    i18n::set_language(i18n::Lang::English);
    session::Session s;
    s.add_all(std::vector<fs::path>{"/p/a.tif", "/p/b.tif"});
    const auto ids = s.visible_ids();
    EXPECT_EQ(side_panel::above_tabs(s), side_panel::Above::Nothing);
    // The selection and the primary photo are separate fields, so the test sets both by hand. A
    // selected photo that carries a host brings up the banner.
    s.selected = {ids[0]};
    s.primary_id = ids[0];
    s.photo_mut(ids[0])->host = session::HandOver{std::nullopt, host::Host::LightroomClassic};
    EXPECT_EQ(side_panel::above_tabs(s), side_panel::Above::HandedOver);
    // The first photo still carries its host here, so this shows that a selection of two takes
    // precedence over the banner.
    s.selected.insert(ids[1]);
    EXPECT_EQ(side_panel::above_tabs(s), side_panel::Above::Selection) << "no banner over two photos";
    EXPECT_EQ(side_panel::selection_text(2, false), "2 photos · changes apply to all");
    EXPECT_EQ(side_panel::selection_text(2, true), "2 photos selected");
}

TEST(SidePanel, TheBannerOffersSaveAndReturnForJpegAndTiffOnly) {
    i18n::set_language(i18n::Lang::English);
    // The extension is matched without regard to case, so .TIF counts as TIFF. The jpeg field is a
    // hint that stays unset for TIFF and is filled for JPEG.
    const side_panel::Banner tiff = side_panel::banner_of(host::Host::LightroomClassic, "/p/a.TIF");
    EXPECT_EQ(tiff.sent, "Sent from Lightroom Classic");
    EXPECT_TRUE(tiff.can_save);
    EXPECT_FALSE(tiff.jpeg);
    EXPECT_EQ(tiff.button, "Save and return");
    EXPECT_EQ(tiff.tip, "Overwrites the file Lightroom Classic sent and switches back to Lightroom Classic");
    const side_panel::Banner jpeg = side_panel::banner_of(host::Host::LightroomClassic, "/p/a.jpeg");
    EXPECT_TRUE(jpeg.can_save);
    EXPECT_EQ(jpeg.jpeg, "For best quality, send it as TIFF.");
    // For a PNG the reason and the way out are part of the sent line itself, as there is no save
    // to offer.
    const side_panel::Banner png = side_panel::banner_of(host::Host::CaptureOne, "/p/a.png");
    EXPECT_FALSE(png.can_save);
    EXPECT_EQ(png.sent, "Sent from Capture One in a format that can’t be saved. Send it as TIFF or JPEG.");
}

// --- the develop tab in the window ---

window::KeyEvent press(window::Key k) { return window::KeyEvent{k, true, false, {}}; }
window::KeyEvent release(window::Key k) { return window::KeyEvent{k, false, false, {}}; }

// Three photos on `stock`, all selected, the first the primary.
std::string three_on(const std::vector<std::string>& files, std::string_view stock) {
    // Expects at least three files. The script separates its steps with commas, so a test can
    // append more, such as ",focus=iso", and photos are selected by their index.
    return "add=" + files[0] + ";" + files[1] + ";" + files[2] + ",select=0+1+2,stock=" + std::string(stock);
}

// The count is checked first because all_of is true for an empty list, which would end a wait
// before the photos had been added.
bool all_three(const State& s, const std::function<bool(const film::params::FilmParams&)>& test) {
    const auto list = s.session.list();
    return list.size() == 3 && std::all_of(list.begin(), list.end(), [&](const session::Photo* p) { return test(p->params); });
}

TEST(DevelopTab, DrawingAloneWritesNothing) {
    const fs::path dir = testing_support::fresh_dir("develop-still");
    Posed posed(three_on(photos(dir, 3), "portra400"));
    // The script takes effect over the frames that follow, so the test waits until the stock has
    // reached all three photos. The later checks mean nothing without it, hence the assertion.
    ASSERT_TRUE(posed.frames_until(
        [](const State& s) { return all_three(s, [](const auto& p) { return p.stock == Stock::Portra400; }); }));
    // The revision serves as the edit counter: it is read once the script has been applied, and
    // ten idle frames must leave it as it was. A control that wrote back its own value while being
    // drawn would be caught here.
    const std::uint64_t revision = posed.app->state().session.revision;
    for (int i = 0; i < 10; ++i) posed.h.frame(*posed.app);
    EXPECT_EQ(posed.app->state().session.revision, revision) << "no control moved, no edit";
    EXPECT_FALSE(posed.app->state().viewer.hover.preview) << "nothing under the pointer, nothing previewed";
}

TEST(DevelopTab, AFocusRequestOpensTheFoldedSectionOfItsRow) {
    const fs::path dir = testing_support::fresh_dir("develop-focus");
    Posed posed(three_on(photos(dir, 3), "portra400") + ",fold=negative+grain");
    ASSERT_TRUE(posed.frames_until(
        [](const State& s) { return all_three(s, [](const auto& p) { return p.stock == Stock::Portra400; }); }));
    for (int i = 0; i < 5; ++i) posed.h.frame(*posed.app);
    window::Memory& memory = posed.h.ctx().memory();
    // Ruling out an earlier focus makes the check at the end of the test mean that the request
    // brought it.
    EXPECT_FALSE(memory.focused()) << "no control has the keyboard yet";

    // What the Focus action asks (from the search box, say).
    widgets::focus::request(memory, "push", false, posed.h.ctx().time());
    // The request is only stored at first, together with its time, and waits for a frame in which
    // the row can take it.
    ASSERT_TRUE(widgets::focus::pending_request(memory, posed.h.ctx().time()));
    for (int i = 0; i < 3; ++i) posed.h.frame(*posed.app);
    EXPECT_FALSE(widgets::focus::pending_request(memory, posed.h.ctx().time()))
        << "the push row was drawn and took the request: its section opened";
    // A request that is no longer pending may also have been dropped, as in the next test. Only
    // the focus itself shows that the row took it.
    EXPECT_TRUE(memory.focused());
}

TEST(DevelopTab, WithNothingSelectedAFocusRequestIsDropped) {
    Posed posed("viewer_bg=61");
    // No photo is added, so the viewer's lightness is what tells that the script has been applied.
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.preferences.viewer_lightness == 61.0f; }));
    window::Memory& memory = posed.h.ctx().memory();
    widgets::focus::request(memory, "amount", false, posed.h.ctx().time());
    // A single frame has to be enough to drop the request. Were it kept, it could take the
    // keyboard later, when a photo is selected.
    posed.h.frame(*posed.app);
    EXPECT_FALSE(widgets::focus::pending_request(memory, posed.h.ctx().time())) << "the greyed rows cannot take it";
    EXPECT_FALSE(memory.focused());
}

TEST(DevelopTab, AnArrowOnTheFocusedCurveIsOneEditOfEverySelectedPhoto) {
    const fs::path dir = testing_support::fresh_dir("develop-curve");
    Posed posed(three_on(photos(dir, 3), "portra400") + ",focus=curve");
    ASSERT_TRUE(posed.frames_until([](const State& s) {
        return all_three(s, [](const auto& p) { return p.stock == Stock::Portra400; });
    }));
    for (int i = 0; i < 3; ++i) posed.h.frame(*posed.app);
    ASSERT_TRUE(posed.h.ctx().memory().focused()) << "the Curve rail has the keyboard";
    // Read after the script and the focus have settled, so that the difference counts the key
    // alone.
    const std::uint64_t revision = posed.app->state().session.revision;
    // Press and release go in separate frames, and the revision may rise by one over both: the
    // release adds no edit, and three photos do not make three. The curve goes from 50 to 51.
    posed.h.frame(*posed.app, {press(window::Key::ArrowRight)});
    posed.h.frame(*posed.app, {release(window::Key::ArrowRight)});
    EXPECT_EQ(posed.app->state().session.revision, revision + 1) << "one edit for the three photos";
    EXPECT_TRUE(all_three(posed.app->state(), [](const auto& p) { return p.curve == 51.0f; }));

    // The history takes the step once the edit has rested; one undo puts all
    // three back.
    State& state = posed.app->state();
    // Passing a time five seconds ahead lets the edit count as rested without any real waiting.
    // This call has to come before the undo, which would otherwise not find the step recorded.
    state.history.follow(state.session, posed.h.ctx().time() + 5.0);
    ASSERT_TRUE(state.history.undo(state.session));
    EXPECT_TRUE(all_three(state, [](const auto& p) { return p.curve == 50.0f; }));
}

TEST(DevelopTab, FourHundredTypedOnTheFocusedIsoRailIsIso400OnEveryPhoto) {
    const fs::path dir = testing_support::fresh_dir("develop-iso");
    Posed posed(three_on(photos(dir, 3), "ektar100") + ",focus=iso");
    ASSERT_TRUE(posed.frames_until(
        [](const State& s) { return all_three(s, [](const auto& p) { return p.stock == Stock::Ektar100; }); }));
    for (int i = 0; i < 3; ++i) posed.h.frame(*posed.app);
    // The parameter is not the ISO number itself: it is 0 at this film's ISO 100, and the end of
    // the test expects 40 for ISO 400.
    ASSERT_TRUE(all_three(posed.app->state(), [](const auto& p) { return p.iso == 0.0f; })) << "ISO 100";
    // The digits arrive one per frame, so the rail has to gather them into 400 across frames
    // instead of taking each as a value. Enter then ends the entry.
    posed.h.frame(*posed.app, {window::TextEvent{"4"}});
    posed.h.frame(*posed.app, {window::TextEvent{"0"}});
    posed.h.frame(*posed.app, {window::TextEvent{"0"}});
    posed.h.frame(*posed.app, {press(window::Key::Enter)});
    posed.h.frame(*posed.app, {release(window::Key::Enter)});
    posed.h.frame(*posed.app);
    // The value is converted from the typed number, so it is compared within a small tolerance and
    // not for equality.
    EXPECT_TRUE(all_three(posed.app->state(), [](const auto& p) { return std::abs(p.iso - 40.0f) < 1e-4f; }));
}

TEST(DevelopTab, TheFormatFramesTonesAndSilverReportThemselves) {
    i18n::set_language(i18n::Lang::English);
    const fs::path dir = testing_support::fresh_dir("develop-access");
    // Both set steps address photo 0. The test needs a print with a toning, since it looks for the
    // tone and silver areas.
    Posed posed("add=" + photos(dir, 1)[0] + ",select=0,stock=trix400,set=0:output=print,set=0:toning=selenium");
    // The reference is taken before any frame has run and is read again after each one, so the
    // wait below sees the record of the latest frame.
    const window::AccessTree& tree = posed.h.ctx().access();
    // The tones come once the look of the photo has been made aside.
    ASSERT_TRUE(posed.frames_until([&](const State&) { return tree.find(window::Role::Area, "Silver") != nullptr; }));
    EXPECT_NE(tree.find(window::Role::Area, "Tones"), nullptr);
    // The formats are found by their full label, size included, so a change to that wording breaks
    // the lookup. The pointer is used before another frame is drawn, while the record it points
    // into is still the current one.
    const window::AccessNode* frame = tree.find(window::Role::Item, "35 mm, 36 × 24 mm");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->selected, true);
    // Checking a format that is not chosen as well shows that the selected state follows the
    // choice and is not simply set on all items.
    EXPECT_EQ(tree.find(window::Role::Item, "Pocket 110, 17 × 13 mm")->selected, false);
    EXPECT_NE(tree.find(window::Role::Area, "Format"), nullptr) << "the picker's block, named by its label";
}

}  // namespace
}  // namespace app
