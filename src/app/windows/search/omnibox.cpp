/*
 * Turns one frame's key events, the viewer's rectangle and the result groups into plain values for
 * the frame code. The functions hold no state; only read_keys changes its argument, by taking
 * events out of the input. Call moved before read_keys, since it looks for the arrow presses that
 * read_keys removes. The selection then goes through step_selection before chosen_by_keys reads
 * it.
 */
#include "app/windows/search/omnibox.hpp"

#include <algorithm>

namespace app::omnibox {

namespace {

using window::Key;
using window::KeyEvent;

constexpr float SIDE_ROOM = 32.0f;
constexpr float MIN_WIDTH = 200.0f;
constexpr float MAX_WIDTH = 540.0f;
constexpr float TOP_SHARE = 0.125f;
constexpr float BOTTOM_ROOM = 40.0f;
constexpr float MIN_LIST = 75.0f;

// Releases give null too, so read_keys leaves them in the frame.
const KeyEvent* press_of(const window::Event& e) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k != nullptr && k->pressed ? k : nullptr;
}

bool plain(const KeyEvent& k) { return !k.modifiers.any(); }

bool command_only(const KeyEvent& k) {
    const window::Modifiers m = k.modifiers;
    return m.ctrl && !m.alt && !m.shift && !m.super;
}

}  // namespace

Keys read_keys(window::InputFrame& input) {
    Keys keys;
    std::optional<std::size_t> number;
    // Returning true removes the event. Arrows are taken with any modifiers, but Enter and Escape
    // only without, so a combination such as Ctrl+Enter stays for others.
    input.consume_if([&](const window::Event& e) {
        const KeyEvent* k = press_of(e);
        if (k == nullptr) return false;
        switch (k->key) {
            case Key::ArrowDown: ++keys.moves; return true;
            case Key::ArrowUp: --keys.moves; return true;
            case Key::Enter:
                if (!plain(*k)) return false;
                keys.enter = true;
                return true;
            case Key::Escape:
                if (!plain(*k)) return false;
                keys.escape = true;
                return true;
            default: break;
        }
        // The range test and the subtraction rely on Num1 to Num5 being consecutive in Key.
        if (k->key >= Key::Num1 && k->key <= Key::Num5 && command_only(*k)) {
            const std::size_t n = std::size_t(k->key) - std::size_t(Key::Num1);
            // The lowest number wins when several come in one frame: Ctrl+4 and Ctrl+2 together
            // give 1.
            number = std::min(number.value_or(n), n);
            return true;
        }
        return false;
    });
    if (number) {
        keys.numbered = true;
        keys.number = *number;
    }
    return keys;
}

// Kept apart from Keys::moves, which is 0 when a Down and an Up cancel out in one frame.
bool moved(const window::InputFrame& input) {
    return std::any_of(input.events.begin(), input.events.end(), [](const window::Event& e) {
        const KeyEvent* k = press_of(e);
        return k != nullptr && (k->key == Key::ArrowDown || k->key == Key::ArrowUp);
    });
}

Placement placement(const window::Rect& viewer) {
    Placement p;
    // A viewer 1000 wide gives 968, cut to 540; one 400 wide gives 368.
    p.width = std::clamp(viewer.width() - SIDE_ROOM, MIN_WIDTH, MAX_WIDTH);
    p.left = viewer.center().x - p.width / 2.0f;
    p.top = viewer.min.y + viewer.height() * TOP_SHARE;
    // For a viewer from 0 to 800 the top is 100 and the list gets 800 - 100 - 44 - 40 = 616. In a
    // low viewer MIN_LIST wins, even if the list then passes the lower edge.
    p.list_max = std::max(viewer.max.y - p.top - FIELD_HEIGHT - BOTTOM_ROOM, MIN_LIST);
    return p;
}

matcher::Results recent(const std::vector<std::string>& searched, const std::vector<index::Entry>& index) {
    std::vector<index::Entry> found;
    for (const std::string& id : searched) {
        const auto e = std::find_if(index.begin(), index.end(), [&](const index::Entry& x) { return x.id == id; });
        if (e != index.end()) found.push_back(*e);
    }
    if (found.empty()) return {};
    matcher::Results out;
    out.emplace_back(index::Group::Recent, std::move(found));
    return out;
}

// The pointers lead into `groups`, which must outlive the list and not be changed meanwhile.
std::vector<const index::Entry*> flatten(const matcher::Results& groups) {
    std::vector<const index::Entry*> out;
    for (const auto& group : groups)
        for (const index::Entry& e : group.second) out.push_back(&e);
    return out;
}

std::size_t step_selection(std::size_t selected, std::int32_t moves, std::size_t count) {
    if (count == 0) return 0;
    // The old selection is clamped first because the list may have shrunk since. Signed 64-bit
    // arithmetic keeps an upward step from wrapping: row 9 of a list now 4 long, moved by -1,
    // gives 3 - 1 = 2.
    const std::int64_t moved = std::int64_t(std::min(selected, count - 1)) + moves;
    return std::size_t(std::clamp<std::int64_t>(moved, 0, std::int64_t(count) - 1));
}

std::optional<std::size_t> chosen_by_keys(const Keys& keys, std::size_t selected, bool recent_shown,
                                          std::size_t count) {
    std::optional<std::size_t> chosen;
    if (keys.enter) chosen = selected;
    // A number overrides Enter. If it points past the list, such as Ctrl+5 with three recent
    // choices, nothing is chosen.
    if (recent_shown && keys.numbered) chosen = keys.number;
    if (chosen && *chosen >= count) return std::nullopt;
    return chosen;
}

}  // namespace app::omnibox
