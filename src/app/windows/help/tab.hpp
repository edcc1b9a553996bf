#pragma once
// The tabs of the Help window.
#include <cstdint>
#include <string_view>

namespace app::help {

enum class HelpTab : std::uint8_t {
    Start,      // getting started
    Glossary,   // the words of film and of the program
    Films,      // the film guide
    Shortcuts,  // keyboard shortcuts
    Agents,     // agents and the command line
};

// The tab's name as the debug form prints it ("Films").
constexpr std::string_view debug_name(HelpTab tab) {
    switch (tab) {
        case HelpTab::Start: return "Start";
        case HelpTab::Glossary: return "Glossary";
        case HelpTab::Films: return "Films";
        case HelpTab::Shortcuts: return "Shortcuts";
        case HelpTab::Agents: return "Agents";
    }
    return "?";
}

}  // namespace app::help
