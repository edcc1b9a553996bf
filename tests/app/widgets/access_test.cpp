// What the kit's widgets tell accessibility: the record of one frame (reset
// every frame, one node per widget, nodes under their parents) and the
// role, name and state each control reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui.h>

#include "app/panel/panel_frame.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/check.hpp"
#include "app/widgets/dropdown.hpp"
#include "app/widgets/enabled_group.hpp"
#include "app/widgets/notice.hpp"
#include "app/widgets/section.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/slider.hpp"
#include "app/widgets/swatches.hpp"
#include "app/widgets/tick_box.hpp"
#include "app/widgets/value_menu.hpp"
#include "widget_frame.hpp"

namespace {

using widgets_testing::WidgetFrame;
using window::AccessNode;
using window::Role;

// The record is reset every frame, so the tests look nodes up again after drawing rather than keep
// pointers from an earlier frame.
const window::AccessTree& tree(WidgetFrame& f) { return f.h.ctx().access(); }

// Keeps the order of the nodes it is given, so comparing the result with a list checks the order
// as well as the names.
std::vector<std::string> labels(const std::vector<const AccessNode*>& nodes) {
    std::vector<std::string> out;
    for (const AccessNode* n : nodes) out.push_back(n->label);
    return out;
}

TEST(AccessRecord, EachFrameStartsEmptyAndAWidgetIsOneNode) {
    WidgetFrame f;
    bool shown = true;
    bool value = false;
    // The lambda runs in each frame and captures by reference, so changing shown between frames
    // changes what the next one draws.
    f.draw = [&](window::Context& ctx) {
        if (!shown) return;
        app::tick_box::tick_box(ctx, value, "same ISO", false, {100, 50});
        // A second report of the same widget in a frame updates its node.
        const app::widgets::Response again = app::tick_box::tick_box(ctx, value, "same ISO", false, {100, 50});
        // While this object lives, nodes that are reported go under the tick box. It ends with the
        // lambda, which is why the tree's parent is the root again after the frame.
        const window::AccessParent parent(ctx.access(), again.id);
        app::widgets::Response inside;
        // A made-up id is enough for describe to create a node, so the parent scope can be tested
        // without drawing a second real widget.
        inside.id = 77;
        app::widgets::access::describe(ctx, inside, "inside");
    };
    f.frame();
    // Three reports leave two nodes, since the second tick box has the id of the first and updates
    // it.
    ASSERT_EQ(tree(f).nodes().size(), 2u);
    const AccessNode* box = tree(f).find(Role::CheckBox, "same ISO");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parent, window::ACCESS_ROOT);
    EXPECT_EQ(box->rect, app::tick_box::hit_rect({100, 50}, {{0, 0}, {400, 300}}));
    ASSERT_NE(tree(f).find(77), nullptr);
    EXPECT_EQ(tree(f).find(77)->parent, box->id) << "under the open parent scope";
    EXPECT_EQ(tree(f).find(77)->description, "inside");
    EXPECT_EQ(tree(f).parent(), window::ACCESS_ROOT) << "the scope closed";

    shown = false;
    f.frame();
    EXPECT_TRUE(tree(f).nodes().empty()) << "nothing drawn, nothing reported";
}

// Draws one of several kinds of control in a single frame and looks each up by role and label, so
// a control that reports the wrong role fails just like one that reports nothing.
TEST(AccessControls, CheckBoxesSwatchesAndMenuButtonsReportTheirState) {
    WidgetFrame f;
    app::theme::install_fonts(f.h.ctx().fonts());
    bool ticked = false;
    bool row = true;
    app::theme::Accent accent = app::theme::Accent::Green;
    f.draw = [&](window::Context& ctx) {
        app::controls::check(ctx, row, "Show key caps");
        app::controls::swatches(ctx, accent);
        app::widgets::value_menu(ctx, "ISO 400", [] {});
        app::dropdown::Options options{{"Fine", "Coarse"}, {}};
        app::dropdown::draw(ctx, "grain-size", {"Fine", ""}, 0, options, false, std::nullopt);
        app::dropdown::draw(ctx, "stock", {"Portra 400", "NEGATIVE"}, std::nullopt, {}, true, std::nullopt);
        // The tick box isn't told that it is disabled; it has to take that from the ImGui scope
        // around it. The scope is closed again at once so that the other controls stay enabled.
        ImGui::BeginDisabled();
        app::tick_box::tick_box(ctx, ticked, "Web", false, {300, 280});
        ImGui::EndDisabled();
    };
    f.frame();
    f.frame();

    const AccessNode* check = tree(f).find(Role::CheckBox, "Show key caps");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->checked, true);
    const AccessNode* web = tree(f).find(Role::CheckBox, "Web");
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->checked, false);
    EXPECT_FALSE(web->enabled) << "drawn in a disabled scope";

    // Swatches are the nodes with the Item role here. Each is compared with the label of the
    // current accent, so Green must be selected and the others not, and the count shows that no
    // accent is left out.
    int swatches = 0;
    for (const AccessNode& n : tree(f).nodes()) {
        if (n.role != Role::Item) continue;
        ++swatches;
        EXPECT_EQ(n.selected, n.label == app::theme::label(app::theme::Accent::Green)) << n.label;
    }
    EXPECT_EQ(swatches, int(app::theme::ACCENT_COUNT));

    for (const char* face : {"ISO 400", "Fine", "Portra 400"}) {
        const AccessNode* combo = tree(f).find(Role::ComboBox, face);
        ASSERT_NE(combo, nullptr) << face << ": value menus and both dropdown faces are combo boxes";
        EXPECT_TRUE(combo->enabled);
    }

    // A click flips the check box's reported state in the same frame.
    f.click(check->rect.center());
    EXPECT_EQ(tree(f).find(Role::CheckBox, "Show key caps")->checked, false);
    EXPECT_TRUE(tree(f).find(Role::CheckBox, "Show key caps")->focused);
}

// A section's band is the parent of its header's reset button, and the
// body's widgets stay under the area.
TEST(AccessSections, TheBandIsDescribedByItsTitleAndOpenOrFolded) {
    WidgetFrame f;
    app::theme::install_fonts(f.h.ctx().fonts());
    bool ticked = false;
    f.draw = [&](window::Context& ctx) {
        app::section::section_inner(ctx, "film", "Film", "Portra 400", std::nullopt, true, [&] {
            // The tick box is placed from the cursor, inside the section's body. It takes its
            // position as an argument, so the Dummy below it is what gives the body its height.
            app::tick_box::tick_box(ctx, ticked, "inside", false, {30, ImGui::GetCursorScreenPos().y + 10});
            ImGui::Dummy({10, 20});
        });
    };
    f.frame();
    EXPECT_EQ(tree(f).find(Role::Section, ""), nullptr) << "no band to report before it was laid out";
    // The band needs the layout of the frame before, so it is first reported in the second frame.
    f.frame();
    const AccessNode* band = nullptr;
    // The band carries its title as the description and not as the label, so it is found by its
    // role. One section is drawn, so there is one match.
    for (const AccessNode& n : tree(f).nodes()) {
        if (n.role == Role::Section) band = &n;
    }
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->description, "Film");
    EXPECT_EQ(band->expanded, true);
    // The tick box must not be in this list: it shares the band's parent, as checked below,
    // although it is drawn as part of the section.
    EXPECT_EQ(labels(tree(f).children(band->id)), std::vector<std::string>{"Reset Film"});
    const AccessNode* inside = tree(f).find(Role::CheckBox, "inside");
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->parent, band->parent);

    const window::Vec2 at = band->rect.center();
    // A click on the band 100 points left of its middle folds the section.
    f.click({at.x - 100, at.y});
    // Ten more frames of 0.02 run for 0.2 s in all, so that the fold has ended before the body is
    // expected to be gone.
    for (int i = 0; i < 10; ++i) f.frame({}, 0.02);
    for (const AccessNode& n : tree(f).nodes()) {
        if (n.role == Role::Section) {
            EXPECT_EQ(n.expanded, false);
        }
    }
    EXPECT_EQ(tree(f).find(Role::CheckBox, "inside"), nullptr) << "a folded body reports nothing";
}

TEST(AccessSegmented, TheTrackSitsUnderTheRowsParentItsSegmentsUnderIt) {
    WidgetFrame f;
    app::theme::install_fonts(f.h.ctx().fonts());
    const std::vector<std::pair<int, std::string>> options{{0, "Off"}, {1, "Soft"}, {2, "Strong"}};
    std::optional<int> current = 1;
    f.draw = [&](window::Context& ctx) {
        // No node with the id 4242 is drawn. Children are looked up by the parent id they
        // recorded, so a bare id can play the row and the track still has to appear under it.
        const window::AccessParent row(ctx.access(), 4242);
        app::widgets::segmented::mixed_segmented(ctx, current, options);
    };
    f.frame();
    // One child is expected: the segments belong under the track, and a segment reported straight
    // under the row would make this list longer.
    std::vector<const AccessNode*> under_row = tree(f).children(4242);
    ASSERT_EQ(under_row.size(), 1u);
    const AccessNode* track = under_row[0];
    EXPECT_EQ(track->role, Role::Track);
    const auto segments = tree(f).children(track->id);
    EXPECT_EQ(labels(segments), (std::vector<std::string>{"Off", "Soft", "Strong"}));
    for (const AccessNode* s : segments) EXPECT_EQ(s->selected, s->label == "Soft");

    // An empty value means that the selection disagrees. The track and its segments are fetched
    // again, since this frame has rebuilt the record.
    current.reset();
    f.frame();
    for (const AccessNode* s : tree(f).children(tree(f).children(4242)[0]->id))
        EXPECT_EQ(s->selected, false) << "a mixed selection selects no segment";
}

TEST(AccessRows, TheRailIsNamedByItsLabelCellAndDescribedByItsTip) {
    WidgetFrame f;
    app::theme::install_fonts(f.h.ctx().fonts());
    float value = 35.0f;
    f.draw = [&](window::Context& ctx) {
        app::widgets::slider::SliderRow row;
        row.label = "Halation";
        row.tip = "Red glow around highlights";
        app::widgets::slider::slider(ctx, row, value, {});
    };
    f.frame();
    // The rail and its label cell share the name "Halation", so the role tells them apart. Their
    // link is checked by id, which ties the slider to this very cell and not just to an equal
    // text.
    const AccessNode* rail = tree(f).find(Role::Slider, "Halation");
    ASSERT_NE(rail, nullptr);
    const AccessNode* name = tree(f).find(Role::Label, "Halation");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(rail->labelled_by, name->id);
    EXPECT_EQ(rail->description, "Red glow around highlights");
    EXPECT_EQ(name->description, "Red glow around highlights") << "the label cell carries the tip too";
    // The value is reported as the text a user would read: 35.0f becomes "35", without a decimal.
    EXPECT_EQ(rail->value, "35");
}

TEST(AccessGroups, ADisabledGroupIsAHoverAreaOfItsOwnAtEachPlace) {
    WidgetFrame f;
    bool enabled = false;
    f.draw = [&](window::Context& ctx) {
        // Both groups have the same tip and the same content, so nothing in the arguments sets
        // them apart. Their ids must still differ, or the second would update the node of the
        // first and one area would be left.
        for (int i = 0; i < 2; ++i) {
            app::widgets::enabled_group(ctx, enabled, "Only for colour film", [] { ImGui::Dummy({100, 20}); });
        }
    };
    f.frame();
    std::vector<const AccessNode*> areas;
    for (const AccessNode& n : tree(f).nodes()) {
        if (n.role == Role::Area) areas.push_back(&n);
    }
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_NE(areas[0]->id, areas[1]->id);
    // The area takes its width from the content, the Dummy of 100 points.
    EXPECT_EQ(areas[0]->rect.width(), 100.0f);
    enabled = true;
    f.frame();
    EXPECT_TRUE(tree(f).nodes().empty()) << "an enabled group adds nothing";
}

TEST(AccessNotice, APoliteLiveLabelAndItsButton) {
    WidgetFrame f;
    app::theme::install_fonts(f.h.ctx().fonts());
    const app::notice::Notice notice = app::notice::Notice::of("Exported 3 photos", 4.0, true);
    f.draw = [&](window::Context& ctx) { app::notice::draw(ctx, {{0, 0}, {400, 300}}, notice); };
    f.frame();
    // The message and the button are separate nodes: the label holds the notice's text and its
    // polite live setting, and the button is found under its own role and name.
    const AccessNode* box = tree(f).find(Role::Label, "Exported 3 photos");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->live, window::Live::Polite);
    ASSERT_NE(tree(f).find(Role::Button, "Show in Folder"), nullptr);
}

TEST(AccessTabs, PanelTabsAndFolderTabsAreSelectableLabels) {
    WidgetFrame f;
    app::theme::install_fonts(f.h.ctx().fonts());
    int tab = 1;
    // Starts empty, so no folder tab is current, while the panel tab beside it has the value 1 and
    // selects "Export".
    std::optional<int> folder;
    f.draw = [&](window::Context& ctx) {
        app::panel_frame::panel_tabs<int>(ctx, tab, {{0, "Edit"}, {1, "Export"}}, std::nullopt);
        app::panel_frame::folder<int>(ctx, folder, {{0, "Print", std::nullopt}, {1, "Scan", std::nullopt}}, "", [] {});
    };
    f.frame();
    std::vector<std::string> selected;
    std::vector<std::string> all;
    // Nodes come in the order in which they were reported, so the list shows the panel's tabs
    // before the folder's. Both kinds share one role and are gathered in one pass.
    for (const AccessNode& n : tree(f).nodes()) {
        if (n.role != Role::SelectableLabel) continue;
        all.push_back(n.label);
        if (n.selected == true) selected.push_back(n.label);
    }
    EXPECT_EQ(all, (std::vector<std::string>{"Edit", "Export", "Print", "Scan"}));
    EXPECT_EQ(selected, std::vector<std::string>{"Export"}) << "a folder whose value disagrees selects no tab";
    // With a value the folder selects the tab that holds it: 1 is "Scan".
    folder = 1;
    f.frame();
    EXPECT_EQ(tree(f).find(Role::SelectableLabel, "Scan")->selected, true);
}

}  // namespace
