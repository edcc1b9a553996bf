// The theme's font files, compiled in from Debian's fonts-inter and
// fonts-league-spartan (see src/CMakeLists.txt).
#include "app/theme/theme.hpp"

#include "util/embed.hpp"

// The first argument is the symbol that KAVRIK_EMBEDDED() takes below; rename both together.
KAVRIK_EMBED(kavrik_font_inter, KAVRIK_FONT_INTER)
KAVRIK_EMBED(kavrik_font_inter_semibold, KAVRIK_FONT_INTER_SEMIBOLD)
KAVRIK_EMBED(kavrik_font_display, KAVRIK_FONT_DISPLAY)

namespace app::theme {

void install_fonts(window::Fonts& fonts) {
    window::FontDefinitions d = window::FontDefinitions::defaults();
    d.fonts.push_back({"Inter", KAVRIK_EMBEDDED(kavrik_font_inter)});
    // The defaults must hold a proportional family, since the result of find() is used directly.
    auto& proportional = d.families.find(window::PROPORTIONAL)->second;
    // Inter has to be in this list before the list is copied below: each copy then reads own font,
    // Inter, default fonts.
    proportional.insert(proportional.begin(), "Inter");

    d.fonts.push_back({"League Spartan Medium", KAVRIK_EMBEDDED(kavrik_font_display)});
    std::vector<std::string> display{"League Spartan Medium"};
    display.insert(display.end(), proportional.begin(), proportional.end());
    d.families.emplace(std::string(DISPLAY), std::move(display));

    d.fonts.push_back({"Inter SemiBold", KAVRIK_EMBEDDED(kavrik_font_inter_semibold)});
    std::vector<std::string> bold{"Inter SemiBold"};
    bold.insert(bold.end(), proportional.begin(), proportional.end());
    d.families.emplace(std::string(BOLD), std::move(bold));

    fonts.set_definitions(std::move(d));
}

}  // namespace app::theme
