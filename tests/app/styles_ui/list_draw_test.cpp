// The styles list drawn headless: clicks, drags, menus and the name edited
// in place, driven by the pointer and keys as a user would.
#include "app/styles_ui/list.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "../widgets/widget_frame.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/styles_ui/dialogs.hpp"
#include "styles_fixture.hpp"

namespace {

using namespace styles_testing;
namespace a = app::actions;
using style::library::StyleId;
using widgets_testing::press;

// The list at (20, 20): row i is 22 points high every 24 points.
struct Drawn : StylesFixture {
    explicit Drawn(const std::string& name) : StylesFixture(name) {
        // The callback holds this object's address, so a Drawn must stay where it was built. The
        // list appends what the user asked for to `actions`, where the test can inspect it.
        w.draw = [this](window::Context& ctx) { app::styles_ui::style_list(app, ctx, actions); };
    }
    // The middle of row i: for row 1 that is 20 + 24 + 11 = 55, halfway down its 22 points.
    window::Vec2 row(std::size_t i) const { return {120.0f, 20.0f + 24.0f * float(i) + 11.0f}; }
    // Hands over the gathered actions and leaves none behind, so each check sees only what was
    // asked since the last call.
    std::vector<a::Action> take() { return std::exchange(actions, {}); }

    widgets_testing::WidgetFrame w;
    std::vector<a::Action> actions;
};

TEST(StylesDrawn, AClickAppliesAndTheRowUnderThePointerIsPreviewed) {
    Drawn d("draw-click");
    const fs::path one = d.save("One", look(Stock::Portra400, 30), {Group::Grain});
    const fs::path two = d.save("Two", look(Stock::TriX400, 60), {Group::Grain});
    d.w.frame({window::PointerMoved{d.row(1)}});
    // A second frame without input lets the hover settle at the pointer's new place before it is
    // checked.
    d.w.frame();
    EXPECT_EQ(d.app.styles.hovered, two);
    // Clears anything asked for while hovering, so the click has to account for the whole list
    // compared below.
    d.take();
    d.w.click(d.row(0));
    d.w.frame();
    EXPECT_EQ(d.take(), std::vector<a::Action>{a::ApplyStyle{StyleId{one}}});
    // The last click was on row 0, so a hover on the second style can come only from the pin.
    d.app.styles.pinned_hover = two;
    d.w.frame();
    EXPECT_EQ(d.app.styles.hovered, two) << "the harness's style whatever the pointer does";
}

TEST(StylesDrawn, DraggingARowMovesItWhereItIsDropped) {
    Drawn d("draw-drag");
    const fs::path first = d.save("One", look(Stock::Portra400, 30), {Group::Grain});
    d.save("Two", look(Stock::Portra400, 40), {Group::Grain});
    d.save("Three", look(Stock::Portra400, 50), {Group::Grain});
    d.w.frame({window::PointerMoved{d.row(0)}});
    d.w.frame({widgets_testing::button(d.row(0), true)});
    // The pointer goes from 31 down in steps of 6 and ends at 91. That is past the middle of the
    // last row, at 79, so the gap under it is the one below the whole list.
    for (float y = d.row(0).y; y <= d.row(2).y + 14.0f; y += 6.0f) d.w.frame({window::PointerMoved{{120.0f, y}}});
    EXPECT_EQ(d.app.styles.dragged, first);
    EXPECT_FALSE(d.app.styles.hovered) << "no preview while dragging";
    d.w.frame({widgets_testing::button({120.0f, d.row(2).y + 14.0f}, false)});
    d.w.frame();
    EXPECT_FALSE(d.app.styles.dragged);
    std::vector<a::Action> asked = d.take();
    ASSERT_FALSE(asked.empty());
    // The index is counted with the dragged row taken out: the gap below three rows is 3, less one
    // for the row itself, which gives 2.
    EXPECT_EQ(asked.back(), a::Action(a::MoveStyle{StyleId{first}, 2}));

    // A release where the pointer is not known ends nothing; the next one does.
    const fs::path last = d.app.styles.library.entries[2].path;  // One, now last
    d.w.frame({window::PointerMoved{d.row(2)}});
    d.w.frame({widgets_testing::button(d.row(2), true)});
    // Upwards this time, from 79 to 25, which is above the middle of row 0 at 31.
    for (float y = d.row(2).y; y >= d.row(0).y - 8.0f; y -= 6.0f) d.w.frame({window::PointerMoved{{120.0f, y}}});
    // Without a pointer position there is no gap to drop into, so the release that follows leaves
    // `dragged` set and asks for no move.
    d.w.frame({window::PointerGone{}});
    d.w.frame({widgets_testing::button(d.row(0), false)});
    d.w.frame();
    EXPECT_EQ(d.app.styles.dragged, last);
    EXPECT_TRUE(d.take().empty());
    // Back at a known place above the first row's middle, a fresh press and release completes the
    // pending drag with index 0.
    d.w.frame({window::PointerMoved{{120.0f, d.row(0).y - 8.0f}}});
    d.w.frame({widgets_testing::button({120.0f, d.row(0).y - 8.0f}, true)});
    d.w.frame({widgets_testing::button({120.0f, d.row(0).y - 8.0f}, false)});
    d.w.frame();
    EXPECT_FALSE(d.app.styles.dragged);
    asked = d.take();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), a::Action(a::MoveStyle{StyleId{last}, 0}));
}

TEST(StylesDrawn, ARightClickOpensTheRowsMenu) {
    Drawn d("draw-menu");
    d.save("One", look(Stock::Portra400, 30), {Group::Grain});
    const fs::path two = d.save("Two", look(Stock::Portra400, 40), {Group::Grain});
    d.w.frame({window::PointerMoved{d.row(1)}});
    // Press and release go in separate frames so that the list sees both as changes of the button.
    d.w.frame({window::PointerButtonEvent{d.row(1), window::PointerButton::Secondary, true, {}}});
    d.w.frame({window::PointerButtonEvent{d.row(1), window::PointerButton::Secondary, false, {}}});
    d.w.frame();
    // The popup stack comes from ImGui's internal header; the test needs the menu's window to work
    // out where its items are.
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 1);
    // The menu opens below the pointer: its first item is Apply, for this row.
    const ImGuiWindow* menu = GImGui->OpenPopupStack[0].Window;
    // An open popup has no window here until it has been drawn, so this must hold before its
    // position is read.
    ASSERT_NE(menu, nullptr);
    // Measured from the menu's own corner: 30 points in and 8 below the top padding falls inside
    // the first item, wherever the menu was placed.
    const window::Vec2 apply{menu->Pos.x + 30.0f, menu->Pos.y + menu->WindowPadding.y + 8.0f};
    d.take();
    d.w.click(apply);
    d.w.frame();
    EXPECT_EQ(d.take(), std::vector<a::Action>{a::ApplyStyle{StyleId{two}}});
}

TEST(StylesDrawn, ANameIsEditedInPlace) {
    Drawn d("draw-rename");
    const fs::path warm = d.save("Warm", look(Stock::Portra400, 30), {Group::Grain});
    d.save("Other", look(Stock::Portra400, 40), {Group::Grain});
    d.wear(d.ids[0], warm, look(Stock::Portra400));
    // Setting the draft opens the field for this style directly, without going through a menu.
    d.app.styles.rename = app::styles_ui::RenameDraft{warm, "Warm"};
    // The field needs a few frames to appear and take the keyboard, and the text must not be sent
    // before that.
    d.w.frame();
    d.w.frame();
    d.w.frame();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the field has the keyboard";
    // Typed over the selected name; the slash never gets in.
    d.w.frame({window::TextEvent{"Ho/t"}});
    d.w.frame();
    EXPECT_EQ(d.app.styles.rename->text, "Hot");
    // A name starting with a period cannot be left.
    d.w.frame({press(window::Key::Home)});
    d.w.frame({widgets_testing::release(window::Key::Home), window::TextEvent{"."}});
    d.w.frame();
    EXPECT_EQ(d.app.styles.rename->text, ".Hot");
    // A click away from the rows takes the focus from the field. That normally accepts the name,
    // but a refused one keeps the draft open and the library unchanged.
    d.w.click({300.0f, 280.0f});
    d.w.frame();
    ASSERT_TRUE(d.app.styles.rename);
    EXPECT_EQ(d.names(), (std::vector<std::string>{"Warm", "Other"}));
    d.w.frame({press(window::Key::Home)});
    // Delete at the start removes the period again, and the same click outside now accepts “Hot”.
    d.w.frame({widgets_testing::release(window::Key::Home), press(window::Key::Delete)});
    d.w.frame({widgets_testing::release(window::Key::Delete)});
    d.w.click({300.0f, 280.0f});
    d.w.frame();
    EXPECT_FALSE(d.app.styles.rename);
    // The renamed style keeps its place in the list, ahead of “Other”.
    EXPECT_EQ(d.names(), (std::vector<std::string>{"Hot", "Other"}));
    EXPECT_EQ(d.app.session.find(d.ids[0])->style, d.dir / "Hot.kvstyle") << "the photo follows its style";
    EXPECT_FALSE(fs::exists(warm));

    // Escape leaves it as it was.
    d.app.styles.rename = app::styles_ui::RenameDraft{d.dir / "Hot.kvstyle", "Hot"};
    d.w.frame();
    d.w.frame();
    d.w.frame({window::TextEvent{"Cold"}});
    d.w.frame({press(window::Key::Escape)});
    d.w.frame();
    EXPECT_FALSE(d.app.styles.rename);
    EXPECT_EQ(d.names(), (std::vector<std::string>{"Hot", "Other"}));
}

// The whole section: folded once by the harness, held open again while a
// name is being typed in one of its rows.
TEST(StylesDrawn, ANameBeingTypedKeepsTheSectionOpen) {
    Drawn d("draw-section");
    const fs::path warm = d.save("Warm", look(Stock::Portra400, 30), {Group::Grain});
    // Replaces the callback set by the constructor: this test draws the whole section, which takes
    // the platform instead of a list of actions.
    d.w.draw = [&](window::Context& ctx) { app::styles_ui::styles_section(d.app, ctx, d.platform); };
    // A row counts as drawn when the accessibility tree has an item with its name.
    auto row_drawn = [&] { return d.w.h.ctx().access().find(window::Role::Item, "Warm") != nullptr; };
    d.w.frame();
    d.w.frame();
    ASSERT_TRUE(row_drawn());
    d.app.panel.fold_styles = true;
    for (int i = 0; i < 30; ++i) d.w.frame();  // the body's fold animates
    EXPECT_FALSE(row_drawn()) << "folded";
    d.app.styles.rename = app::styles_ui::RenameDraft{warm, "Warm"};
    // Opening is given the same 30 frames as folding, so the check does not fall in the middle of
    // the animation.
    for (int i = 0; i < 30; ++i) d.w.frame();
    EXPECT_TRUE(row_drawn()) << "open again for the name being typed";
}

}  // namespace

namespace {

TEST(StyleDialogsDrawn, SaveAsStyleLinksThePrimaryPhotoAndReplacesByName) {
    Drawn d("draw-save");
    d.save("warm", look(Stock::Portra400, 30), {Group::Grain});
    d.save("Other", look(Stock::Portra400, 40), {Group::Grain});
    d.w.draw = [&](window::Context& ctx) { app::styles_ui::save_dialog(d.app, ctx); };
    // The order matters: ids[1] comes first, which makes it the primary photo.
    d.select({d.ids[1], d.ids[0], d.ids[2]});
    // All three photos get the same settings, so the link set on one of them can come only from
    // its place in the selection.
    for (PhotoId id : d.ids) d.photo(id).params = look(Stock::TriX400, 70);
    // The key goes down and up in separate frames, and one more frame lets the dialog's result
    // settle.
    auto enter = [&] {
        d.w.frame({press(window::Key::Enter)});
        d.w.frame({widgets_testing::release(window::Key::Enter)});
        d.w.frame();
    };

    app::dispatcher::carry_out(d.app, d.platform, a::NewStyle{});
    for (int i = 0; i < 3; ++i) d.w.frame();
    d.w.frame({window::TextEvent{" .x"}});  // typed over the proposed name
    d.w.frame();
    // The leading space does not hide the period: “ .x” is refused like “.x”, and the draft stays
    // open.
    enter();
    ASSERT_TRUE(d.app.styles.save_draft) << "no name may start with a period";
    // Two deletes at the start take the space and the period from “ .x”. “W/ARM” then loses its
    // slash and goes in before the x, which gives “WARMx”.
    d.w.frame({press(window::Key::Home)});
    d.w.frame({widgets_testing::release(window::Key::Home), press(window::Key::Delete)});
    // The release comes before the new press in the same frame, so Delete counts as struck a
    // second time.
    d.w.frame({widgets_testing::release(window::Key::Delete), press(window::Key::Delete)});
    d.w.frame({widgets_testing::release(window::Key::Delete), window::TextEvent{"W/ARM"}});
    d.w.frame();
    EXPECT_EQ(d.app.styles.save_draft->name, "WARMx");
    for (int i = 0; i < 1; ++i) {
        d.w.frame({press(window::Key::Backspace)});
        d.w.frame({widgets_testing::release(window::Key::Backspace)});
    }
    enter();
    EXPECT_FALSE(d.app.styles.save_draft);
    // “WARM” matches the saved “warm” in spite of the case, so it takes over index 0 with the
    // spelling as typed.
    EXPECT_EQ(d.names(), (std::vector<std::string>{"WARM", "Other"})) << "replaced in its place";
    EXPECT_EQ(d.app.session.find(d.ids[1])->style, d.dir / "WARM.kvstyle") << "the primary photo";
    EXPECT_FALSE(d.app.session.find(d.ids[0])->style);
    EXPECT_FALSE(d.app.session.find(d.ids[2])->style);
    EXPECT_EQ(d.app.styles.to_show, d.dir / "WARM.kvstyle");
}

}  // namespace
