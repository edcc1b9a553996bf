// The whole window's accessibility record in a frame without a display:
// the photo list, the grid, the viewer's buttons, handle, tags and loupe and
// the side panel report themselves, and every node hangs under a node of
// the same frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/posed_app.hpp"
#include "app/shell/state.hpp"
#include "i18n/i18n.hpp"

namespace app {
namespace {

using app_testing::Posed;
using app_testing::photos;
using window::AccessNode;
using window::Role;

std::vector<const AccessNode*> of_role(const window::AccessTree& tree, Role role) {
    std::vector<const AccessNode*> out;
    for (const AccessNode& n : tree.nodes()) {
        if (n.role == role) out.push_back(&n);
    }
    return out;
}

// What holds for any frame: parents are nodes of the frame, and what a
// user can act on has a name.
void expect_whole(const window::AccessTree& tree) {
    for (const AccessNode& n : tree.nodes()) {
        if (n.parent != window::ACCESS_ROOT) {
            EXPECT_NE(tree.find(n.parent), nullptr) << "the parent of " << n.label;
        }
        switch (n.role) {
            case Role::Button:
            case Role::CheckBox:
            case Role::ComboBox:
            case Role::SelectableLabel:
            case Role::Slider: EXPECT_FALSE(n.label.empty()) << "a nameless control, id " << n.id; break;
            case Role::Section: EXPECT_FALSE(n.description.empty()); break;
            default: break;
        }
    }
}

TEST(AccessFrame, AListOfThreeAllSelectedAndTheirGrid) {
    const auto files = photos(testing_support::fresh_dir("access-grid"), 3);
    Posed posed("select_all, viewer_bg=60", files);
    ASSERT_TRUE(posed.frames_until([](const State& s) {
        return s.session.selection().size() == 3 && s.list.shown && s.preferences.viewer_lightness == 60.0f;
    }));
    for (int i = 0; i < 3; ++i) posed.h.frame(*posed.app);
    const window::AccessTree& tree = posed.h.ctx().access();
    expect_whole(tree);

    const session::Session& s = posed.app->state().session;
    std::vector<std::string> names;
    for (const session::Photo* p : s.list()) names.push_back(s.label(*p));
    // Each photo twice: its row in the list (selected) and its cell in the grid.
    for (const std::string& name : names) {
        const auto items = of_role(tree, Role::Item);
        const auto count = std::count_if(items.begin(), items.end(), [&](const AccessNode* n) { return n->label == name; });
        EXPECT_EQ(count, 2) << name;
        EXPECT_EQ(tree.find(Role::Item, name)->selected, true) << "the list's row of " << name;
    }
    EXPECT_NE(tree.find(Role::Button, i18n::text("viewer.hide_list")), nullptr) << "the list's corner button";
    EXPECT_NE(tree.find(Role::SelectableLabel, i18n::text("panel.tab_edit")), nullptr) << "the side panel's tabs";
    EXPECT_FALSE(of_role(tree, Role::Section).empty()) << "the develop tab's sections";
}

TEST(AccessFrame, OnePhotoSplitWithItsTagsHandleAndLoupe) {
    const auto files = photos(testing_support::fresh_dir("access-split"), 1);
    Posed posed("split, viewer_bg=61", files);
    ASSERT_TRUE(posed.frames_until([](const State& s) {
        return s.in_view.loaded && s.viewer.navigation.split && s.preferences.viewer_lightness == 61.0f;
    }));
    for (int i = 0; i < 3; ++i) posed.h.frame(*posed.app);
    const window::AccessTree& tree = posed.h.ctx().access();
    expect_whole(tree);

    const std::string split(i18n::text("viewer.split"));
    ASSERT_NE(tree.find(Role::Area, split), nullptr) << "the split handle";
    const AccessNode* button = tree.find(Role::Button, split);
    ASSERT_NE(button, nullptr) << "the split button";
    EXPECT_EQ(button->selected, true);
    EXPECT_NE(tree.find(Role::Label, i18n::text("viewer.original")), nullptr) << "the left tag";
    EXPECT_NE(tree.find(Role::Area, i18n::text("loupe.title")), nullptr) << "the loupe";
    EXPECT_NE(tree.find(Role::Button, i18n::text("viewer.zoom")), nullptr) << "the zoom button, by its label";
}

}  // namespace
}  // namespace app
