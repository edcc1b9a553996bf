#include "app/commands/shortcuts.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "app/commands/built.hpp"
#include "app/commands/command_table.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/widgets/typing.hpp"

namespace app::shortcuts {

namespace {

namespace a = actions;
using window::InputFrame;
using window::Key;
using window::KeyEvent;
using window::Modifiers;

constexpr Modifiers NONE{};
constexpr Modifiers CTRL{.ctrl = true};

// The frame's own single keys, which have no menu item. A switch rather
// than a static table of actions: g++ 12 tries to evaluate such a table at
// compile time and runs out of memory.
constexpr std::array<Key, 7> FRAME_KEYS = {Key::E, Key::F, Key::I, Key::T, Key::P, Key::S, Key::C};
a::Action frame_key_action(Key key) {
    switch (key) {
        case Key::E: return a::ToggleExportTab{};
        case Key::F: return a::Focus{"stock"};
        case Key::I: return a::Focus{"iso"};
        case Key::T: return a::Focus{"format"};
        case Key::P: return a::SelectOutput{film::params::Output::Print};
        case Key::S: return a::SelectOutput{film::params::Output::Scan};
        default: return a::SelectOutput{film::params::Output::Cinema};
    }
}

bool is_press(const window::Event& e, Key key) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == key;
}

// Removes every press of `key` made with exactly `mods`; true when there was one.
bool take(InputFrame& input, Key key, Modifiers mods) {
    return input.consume_if([&](const window::Event& e) {
               return is_press(e, key) && std::get<KeyEvent>(e).modifiers == mods;
           }) > 0;
}

// Whether a press of `key` with exactly `mods` is in the frame, kept.
bool pressed(const InputFrame& input, Key key, Modifiers mods) {
    return std::any_of(input.events.begin(), input.events.end(), [&](const window::Event& e) {
        return is_press(e, key) && std::get<KeyEvent>(e).modifiers == mods;
    });
}

// A Tab walks with no modifier, or with Shift (the logo key allowed);
// Ctrl and Alt are never part of it.
bool walks(Modifiers m) { return !m.ctrl && !m.alt && (m.shift || !m.super); }

// Removes every press matching the chord; true when there was one.
bool take_chord(InputFrame& input, const commands::KeyChord& chord) {
    return input.consume_if([&](const window::Event& e) {
               const auto* k = std::get_if<KeyEvent>(&e);
               if (k == nullptr || !k->pressed) return false;
               const Modifiers m = k->modifiers;
               if (!chord.by_character) return k->key == chord.key && m == chord.modifiers;
               // A character may need Shift on the layout, so Shift does not
               // count; and on many layouts "+" is Shift and "=".
               Modifiers loose = m;
               loose.shift = chord.modifiers.shift;
               if (loose != chord.modifiers) return false;
               return k->key == chord.key || (chord.key == Key::Plus && k->key == Key::Equals && m.shift);
           }) > 0;
}

// The search box and the tour hold the keyboard while they are open; until
// they are drawn nothing would show that they do, so Escape closes them
// here (once drawn, they answer Escape themselves).
void unseen_holders(State& app, InputFrame& input) {
    const bool search_unseen = app.omnibox.shown && !commands::built(a::Search{});
    const bool tour_unseen = app.tour.has_value() && !commands::built(a::Tour{});
    if (!(search_unseen || tour_unseen) || !take(input, Key::Escape, NONE)) return;
    if (search_unseen) app.omnibox.shown = false;
    if (tour_unseen) app.tour.reset();
}

}  // namespace

bool active(const State& app, const Blockers& blockers) {
    return !blockers.text_field_focused && !app.omnibox.shown && !app.tour && !blockers.dialog_open &&
           !app.closing && app.alerts.empty() && !app.secondary_focused();
}

bool tab_key(State& app, Platform& platform, InputFrame& input, const widgets::focus::Order& order) {
    const auto found = std::find_if(input.events.begin(), input.events.end(), [](const window::Event& e) {
        return is_press(e, Key::Tab) && walks(std::get<KeyEvent>(e).modifiers);
    });
    if (found == input.events.end()) return false;
    const Modifiers mods = std::get<KeyEvent>(*found).modifiers;
    const bool backwards = mods.any();

    std::string_view target;
    if (!app.panel.shown) {
        if (app.session.selection().empty()) return false;
        target = "stock";
    } else if (app.panel.export_tab) {
        return false;
    } else {
        if (order.keys.empty()) return false;
        const auto at = order.focused ? std::find(order.keys.begin(), order.keys.end(), *order.focused)
                                      : order.keys.end();
        const std::size_t n = order.keys.size();
        if (at == order.keys.end()) {
            target = backwards ? order.keys.back() : order.keys.front();
        } else {
            const std::size_t i = std::size_t(at - order.keys.begin());
            target = order.keys[backwards ? (i + n - 1) % n : (i + 1) % n];
        }
    }
    app.panel.shown = true;
    app.panel.export_tab = false;
    take(input, Key::Tab, mods);
    widgets::focus::request(platform.memory(), target, true, platform.now());
    platform.repaint();
    return true;
}

std::vector<a::Action> keys(State& app, InputFrame& input, const widgets::focus::Order& order, bool widget_focused) {
    std::vector<a::Action> out;
    if (!widget_focused) {
        const bool backspace = take(input, Key::Backspace, NONE);
        const bool del = take(input, Key::Delete, NONE);
        if (backspace || del) out.emplace_back(a::RemoveSelected{});
    }
    // Zoom In's accelerator is the character "+", which needs Shift on many
    // layouts: Ctrl and "=" zoom in too.
    if (take(input, Key::Equals, CTRL)) out.emplace_back(a::ZoomIn{});
    if (take(input, Key::A, CTRL)) out.emplace_back(a::SelectAll{});
    for (commands::Command& row : commands::all()) {
        const auto* plain = std::get_if<commands::Plain>(&row.shortcut.kind);
        if (plain != nullptr && take(input, plain->key, NONE)) out.push_back(std::move(row.action));
    }
    for (Key key : FRAME_KEYS)
        if (take(input, key, NONE)) out.push_back(frame_key_action(key));
    if (!order.focused) {
        for (std::size_t i = 0; i < 9; ++i)
            if (take(input, Key(std::size_t(Key::Num1) + i), NONE)) out.emplace_back(a::ApplyStyleAt{i});
    }
    if (take(input, Key::Z, NONE)) {
        if (app.viewer.navigation.zoomed())
            out.emplace_back(a::ZoomFit{});
        else
            out.emplace_back(a::ZoomActual{});
    }
    if (pressed(input, Key::Escape, NONE)) {
        app.viewer.solo.reset();
        app.viewer.navigation.escape();
    }
    return out;
}

std::vector<a::Action> accelerators(InputFrame& input) {
    std::vector<a::Action> out;
    for (commands::Command& row : commands::all()) {
        const std::optional<commands::KeyChord> chord = row.chord();
        if (chord && take_chord(input, *chord)) out.push_back(std::move(row.action));
    }
    return out;
}

std::vector<menu::Standard> standard_keys(InputFrame& input) {
    std::vector<menu::Standard> out;
    for (menu::Standard which : {menu::Standard::Quit, menu::Standard::Close, menu::Standard::FullScreen}) {
        const std::optional<std::string_view> text = menu::accelerator_of(which);
        const std::optional<commands::KeyChord> chord = text ? commands::parse_accelerator(*text, false) : std::nullopt;
        if (chord && take_chord(input, *chord)) out.push_back(which);
    }
    return out;
}

bool step(State& app, Platform& platform, InputFrame& input, const Blockers& blockers, bool widget_focused) {
    window::Memory& memory = platform.memory();
    if (std::optional<std::string_view> reset = widgets::focus::take_reset(memory))
        dispatcher::act(app, platform, a::ResetSetting{*reset});
    if (std::optional<widgets::typing::Typed> typed = widgets::typing::take(memory))
        dispatcher::act(app, platform, a::TypeSetting{typed->key, std::move(typed->text), std::move(typed->targets)});
    // A typing begun in this frame is for the photos selected now.
    widgets::typing::set_targets(memory, app.session.selected_ids());
    const widgets::focus::Order order = widgets::focus::take_order(memory);
    unseen_holders(app, input);
    if (!active(app, blockers)) return false;
    const bool tab = tab_key(app, platform, input, order);
    for (a::Action& action : keys(app, input, order, widget_focused)) dispatcher::act(app, platform, std::move(action));
    return tab;
}

}  // namespace app::shortcuts
