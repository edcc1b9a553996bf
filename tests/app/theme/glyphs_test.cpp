// Every character the widgets write has a glyph in every family at every
// size they use, so none draws as a box.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/theme/theme.hpp"
#include "window/headless.hpp"

namespace {

// Looks characters up without the fallback glyph, because an ordinary lookup would answer the
// fallback and hide a gap.
TEST(Glyphs, TheWidgetsCharactersAreInEveryFamilyAndSize) {
    window::Headless h({200, 100});
    app::theme::install_fonts(h.ctx().fonts());
    // A widget that starts using another size or family needs its pair here, or its characters go
    // unchecked.
    const std::pair<std::string_view, float> used[] = {
        {window::PROPORTIONAL, 10.0f}, {window::PROPORTIONAL, 10.5f}, {window::PROPORTIONAL, 12.0f},
        {window::PROPORTIONAL, 12.5f}, {window::PROPORTIONAL, 13.0f}, {app::theme::DISPLAY, 15.0f},
        {app::theme::DISPLAY, 21.0f},  {app::theme::BOLD, 13.0f},
    };
    auto ask = [&](window::Context& ctx) {
        for (const auto& [family, size] : used) ctx.fonts().get(family, size);
    };
    // Both frames ask for every pair before the loop below reads a font, so the checks see fonts
    // that were already requested inside a running frame.
    h.frame(ask);
    h.frame(ask);
    // − – × · … ⏴⏵⏶⏷ and Spanish letters and marks.
    const char32_t characters[] = {0x2212, 0x2013, 0x00D7, 0x00B7, 0x2026, 0x23F4, 0x23F5, 0x23F6, 0x23F7,
                                   0x00F1, 0x00D1, 0x00E1, 0x00E9, 0x00ED, 0x00F3, 0x00FA, 0x00FC, 0x00BF, 0x00A1,
                                   0x202F, 0x2318};
    for (const auto& [family, size] : used) {
        ImFont* font = h.ctx().fonts().get(family, size);
        // A null font ends the test here, since the next lines go through the pointer; a missing
        // glyph is just recorded, so one run lists all the gaps.
        ASSERT_NE(font, nullptr);
        for (char32_t c : characters)
            EXPECT_NE(font->FindGlyphNoFallback(ImWchar(c)), nullptr) << family << " " << size << " U+" << std::hex
                                                                        << std::uint32_t(c);
    }
}

}  // namespace
