// The value menu's button: its width from its text and its looks.
#include "app/widgets/value_menu.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ValueMenu, WidthFromTheText) {
    EXPECT_FLOAT_EQ(app::widgets::value_menu_width(100.0f), 126.0f);
    EXPECT_FLOAT_EQ(app::widgets::value_menu_width(28.3f), 55.0f);
    EXPECT_FLOAT_EQ(app::widgets::value_menu_width(7.0f), 54.0f);  // "0": the minimum
}

TEST(ValueMenu, LooksByState) {
    using app::widgets::MenuLook;
    EXPECT_EQ(app::widgets::menu_colours(MenuLook::Idle).fill, (window::Color32{46, 46, 46, 255}));
    EXPECT_EQ(app::widgets::menu_colours(MenuLook::Hovered).text, (window::Color32{245, 245, 245, 255}));
    EXPECT_EQ(app::widgets::menu_colours(MenuLook::Pressed).fill, (window::Color32{64, 64, 64, 255}));
}

}  // namespace
