/*
 * Turns the KAVRIK_STATE text into a DebugState and plays its pointer part into the window's
 * input. The script is a comma-separated row of items, each a key with an optional value after
 * "=". parse cuts it up with split and key_value, then sends pointer and typing items to
 * pointer_steps and the others to step_of, so the two kinds land in separate queues, each in
 * script order. play_pointer takes one pointer step per call. The small readers further down
 * interpret the values of single steps and answer nullopt or a fallback for text they cannot read.
 */
#include "app/shell/harness/script.hpp"

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "util/text.hpp"

namespace app::harness {

namespace {

// Searched from the top by step_of. The pointer keys, such as click and type, are absent because
// parse takes them out before looking here.
constexpr std::pair<std::string_view, StepKind> KEYS[] = {
    {"add", StepKind::Add},
    {"select", StepKind::Select},
    {"select_all", StepKind::SelectAll},
    {"alone", StepKind::Alone},
    {"modified", StepKind::Modified},
    {"set", StepKind::Set},
    {"pick_stock", StepKind::PickStock},
    {"new_variant", StepKind::NewVariant},
    {"clone_variant", StepKind::CloneVariant},
    {"handed_over", StepKind::HandedOver},
    {"photo_menu", StepKind::PhotoMenu},
    {"nolist", StepKind::NoList},
    {"drop", StepKind::Drop},
    {"split", StepKind::Split},
    {"noloupe", StepKind::NoLoupe},
    {"loupe_zoom", StepKind::LoupeZoom},
    {"loupe_at", StepKind::LoupeAt},
    {"save_back", StepKind::SaveBack},
    {"export_now", StepKind::ExportNow},
    {"stock", StepKind::Stock},
    {"focus", StepKind::Focus},
    {"nopanel", StepKind::NoPanel},
    {"width", StepKind::Width},
    {"scroll", StepKind::Scroll},
    {"collapsed", StepKind::Collapsed},
    {"expanded", StepKind::Expanded},
    {"fold", StepKind::Fold},
    {"folded", StepKind::Folded},
    {"hover_section", StepKind::HoverSection},
    {"apply", StepKind::Apply},
    {"save", StepKind::Save},
    {"rename", StepKind::Rename},
    {"context", StepKind::Context},
    {"hover", StepKind::Hover},
    {"menu", StepKind::Menu},
    {"search", StepKind::Search},
    {"import", StepKind::Import},
    {"export", StepKind::Export},
    {"export_tab", StepKind::ExportTab},
    {"export_name", StepKind::ExportName},
    {"export_folder", StepKind::ExportFolder},
    {"export_rename", StepKind::ExportRename},
    {"export_delete", StepKind::ExportDelete},
    {"export_tick", StepKind::ExportTick},
    {"export_instagram", StepKind::ExportInstagram},
    {"settings", StepKind::Settings},
    {"accent", StepKind::Accent},
    {"viewer_bg", StepKind::ViewerBg},
    {"hide", StepKind::Hide},
    {"initial", StepKind::Initial},
    {"default", StepKind::Default},
    {"same_iso", StepKind::SameIso},
    {"help", StepKind::Help},
    {"tour", StepKind::Tour},
    {"omnibox", StepKind::Omnibox},
    {"report", StepKind::Report},
    {"closing", StepKind::Closing},
    {"notice", StepKind::Notice},
    {"notice_finder", StepKind::NoticeFinder},
    {"error", StepKind::Error},
};

// Bounds drop_count, and through it the list of names a script can ask drop_names for.
constexpr std::uint32_t MAX_DROPPED = 1000;

// The blanks are spelled out, so the result depends on neither the locale nor the sign of char.
// The view returned points into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Exactly a float, nothing around it (the pointer's halves are not trimmed).
std::optional<float> exact_float(std::string_view text) {
    // from_chars does not accept a leading plus, so one is taken off: "+5" reads as 5.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    float v = 0.0f;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Reading must reach the end, so "12px" is refused. from_chars also accepts "inf" and "nan",
    // hence the finite test.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A whole number without a minus: "3" reads as 3, while "-3", "3.5" and a value too large for 64
// bits give nullopt.
std::optional<std::uint64_t> whole(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// Queues the frames one pointer item needs. As play_pointer takes one step per call, each entry is
// a frame of its own, and the Idle entries give the window time to react before the next item.
// messages may be null, and then a bad pointer is dropped silently.
void pointer_steps(std::string_view key, std::string_view value, DebugState& out, std::vector<std::string>* messages) {
    using K = PointerStep::Kind;
    if (key == "pointer") {
        auto colon = value.find(':');
        std::optional<float> x;
        std::optional<float> y;
        // Splits at the first colon: "120:40" gives x 120 and y 40. A second colon stays in the y
        // half and makes it fail, as does a blank after the colon.
        if (colon != std::string_view::npos) {
            x = exact_float(value.substr(0, colon));
            y = exact_float(value.substr(colon + 1));
        }
        if (!x || !y) {
            if (messages != nullptr) messages->push_back(bad_pointer(value));
            return;
        }
        out.pointer.push_back({K::Move, {*x, *y}, false, false, {}});
        out.pointer.push_back({K::Idle, {}, false, false, {}});
        return;
    }
    if (key == "type") {
        // Without text there is no text event, but the idle frame is still queued.
        if (!value.empty()) out.pointer.push_back({K::Text, {}, false, false, std::string(value)});
        out.pointer.push_back({K::Idle, {}, false, false, {}});
        return;
    }
    if (key == "double_click") {
        // Press, release, press, release in four frames running: well
        // within a double click's time, where two clicks with their pauses
        // may not be.
        for (bool pressed : {true, false, true, false}) out.pointer.push_back({K::Button, {}, false, pressed, {}});
        out.pointer.push_back({K::Idle, {}, false, false, {}});
        out.pointer.push_back({K::Idle, {}, false, false, {}});
        return;
    }
    // What is left is click, right_click and press. A click becomes press, release and two idle
    // frames.
    bool secondary = key == "right_click";
    out.pointer.push_back({K::Button, {}, secondary, true, {}});
    // Stops before the release, so the button stays down while the following steps run, as a drag
    // needs.
    if (key == "press") {
        out.pointer.push_back({K::Idle, {}, false, false, {}});
        return;
    }
    out.pointer.push_back({K::Button, {}, secondary, false, {}});
    out.pointer.push_back({K::Idle, {}, false, false, {}});
    out.pointer.push_back({K::Idle, {}, false, false, {}});
}

}  // namespace

// An unknown name is answered with a kind of its own, so parse keeps the step together with its
// key and the key can still be named in a message.
StepKind step_of(std::string_view key) {
    for (const auto& [name, kind] : KEYS) {
        if (name == key) return kind;
    }
    return StepKind::Unknown;
}

// A list of what is accepted: Unknown and any kind not named here give false. The default branch
// keeps the compiler from pointing out a forgotten kind, so a new step needs an entry both here
// and in KEYS.
bool built(StepKind kind) {
    switch (kind) {
        case StepKind::Add:
        case StepKind::Select:
        case StepKind::SelectAll:
        case StepKind::Alone:
        case StepKind::Modified:
        case StepKind::Set:
        case StepKind::PickStock:
        case StepKind::Stock:
        case StepKind::Drop:
        case StepKind::Split:
        case StepKind::NewVariant:
        case StepKind::CloneVariant:
        case StepKind::HandedOver:
        case StepKind::PhotoMenu:
        case StepKind::NoLoupe:
        case StepKind::LoupeZoom:
        case StepKind::LoupeAt:
        case StepKind::NoList:
        case StepKind::NoPanel:
        case StepKind::Focus:
        case StepKind::Width:
        case StepKind::Scroll:
        case StepKind::Fold:
        case StepKind::Folded:
        case StepKind::HoverSection:
        case StepKind::ViewerBg:
        case StepKind::Accent:
        case StepKind::Closing:
        case StepKind::Notice:
        case StepKind::NoticeFinder:
        case StepKind::Error:
        case StepKind::Help:
        case StepKind::Tour:
        case StepKind::Report:
        case StepKind::Omnibox:
        case StepKind::Settings:
        case StepKind::Hide:
        case StepKind::Initial:
        case StepKind::Default:
        case StepKind::SameIso:
        case StepKind::SaveBack:
        case StepKind::ExportNow:
        case StepKind::ExportTab:
        case StepKind::ExportName:
        case StepKind::ExportFolder:
        case StepKind::ExportRename:
        case StepKind::ExportDelete:
        case StepKind::ExportTick:
        case StepKind::ExportInstagram:
        case StepKind::Apply:
        case StepKind::Save:
        case StepKind::Rename:
        case StepKind::Context:
        case StepKind::Hover:
        case StepKind::Menu:
        case StepKind::Search:
        case StepKind::Collapsed:
        case StepKind::Expanded:
        case StepKind::Import:
        case StepKind::Export: return true;
        default: return false;
    }
}

// For example "select=2, pointer=10:20" gives one Select step with the value "2", and a Move and
// an Idle in the pointer queue. Commas are cut first, so a value cannot contain one.
DebugState DebugState::parse(std::string_view script, std::vector<std::string>* messages) {
    DebugState out;
    for (const std::string& item : split(script, ',')) {
        auto [key, value] = key_value(item);
        // Skips the empty items left by a trailing comma, a double comma or an empty script.
        if (key.empty()) continue;
        if (key == "pointer" || key == "click" || key == "right_click" || key == "press" || key == "type" ||
            key == "double_click") {
            pointer_steps(key, value, out, messages);
            continue;
        }
        // The braces fix the order from left to right, so step_of reads the key before it is moved
        // into the step.
        out.steps.push_back(Step{step_of(key), std::move(key), std::move(value)});
    }
    return out;
}

// An unset variable or text that is not valid UTF-8 gives an empty state, with nothing to play.
// Pointer items that could not be read are written to stderr.
DebugState DebugState::from_env() {
    const char* script = std::getenv("KAVRIK_STATE");
    if (script == nullptr || !util::text::valid_utf8(script)) return {};
    std::vector<std::string> messages;
    DebugState out = parse(script, &messages);
    for (const std::string& m : messages) report(m);
    return out;
}

// Called with may_play false it changes nothing, so the queue waits and the real input passes
// through.
void play_pointer(DebugState& state, window::RawInput& raw, bool may_play) {
    if (!may_play) return;
    if (!state.pointer.empty()) {
        // Copied, because pop_front destroys the element a reference would point to.
        PointerStep step = state.pointer.front();
        state.pointer.pop_front();
        if (step.kind == PointerStep::Kind::Move) {
            // Kept after the step is done: buttons use it, and later calls send it again even when
            // the queue is empty.
            state.position = step.pos;
        } else if (step.kind == PointerStep::Kind::Button) {
            window::PointerButtonEvent e;
            // Before the first Move there is no position, and the button event takes a default
            // Vec2.
            e.pos = state.position.value_or(window::Vec2{});
            e.button = step.secondary ? window::PointerButton::Secondary : window::PointerButton::Primary;
            e.pressed = step.pressed;
            raw.events.emplace_back(std::in_place_type<window::PointerButtonEvent>, e);
        } else if (step.kind == PointerStep::Kind::Text) {
            raw.events.emplace_back(std::in_place_type<window::TextEvent>, window::TextEvent{step.text});
        }
    }
    if (state.position) {
        // The script owns the pointer: the real one (the X server's, which
        // may enter the window at any time) would otherwise move it away.
        std::vector<window::Event> events;
        // One more than the events already there, for the scripted move put in front.
        events.reserve(raw.events.size() + 1);
        // Goes first, so a button event of the same frame finds the pointer already in place.
        events.emplace_back(std::in_place_type<window::PointerMoved>, window::PointerMoved{*state.position});
        for (window::Event& e : raw.events) {
            // Real moves and leaves are dropped; real keys, text and buttons still come through,
            // in their order.
            if (std::holds_alternative<window::PointerMoved>(e) || std::holds_alternative<window::PointerGone>(e)) continue;
            events.push_back(std::move(e));
        }
        raw.events = std::move(events);
    }
}

// Empty text means place 0, so a step without a value still has a target; text that is not a whole
// number gives nullopt.
std::optional<std::uint64_t> place_index(std::string_view text) {
    text = trim(text);
    if (text.empty()) return 0;
    return whole(text);
}

// "0+2" gives 0 and 2. A part that cannot be read is skipped, so "1+x+3" gives 1 and 3, while an
// empty part counts as place 0.
std::vector<std::uint64_t> select_places(std::string_view text) {
    std::vector<std::uint64_t> out;
    for (const std::string& part : split(text, '+')) {
        if (auto place = place_index(part)) out.push_back(*place);
    }
    return out;
}

// Like exact_float, but in double precision and with blanks around the number allowed: " +1.5 "
// reads as 1.5.
std::optional<double> number(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double v = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Empty parts are kept, so "a,,b" gives three items and empty text gives one empty item; the
// result has at least one element.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> out;
    while (true) {
        auto at = text.find(separator);
        // When no separator is left, at is npos and substr takes the whole rest, which makes the
        // last item.
        out.emplace_back(trim(text.substr(0, at)));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return out;
}

// Cuts at the first colon, so "a:b:c" gives "a" and "b:c"; without a colon there is no pair.
std::optional<std::pair<std::string, std::string>> pair_at_colon(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::pair{std::string(trim(text.substr(0, colon))), std::string(trim(text.substr(colon + 1)))};
}

// Cuts at the first equals sign, so a value may contain more of them: "set=a=b" gives "set" and
// "a=b". Without one the value is empty.
std::pair<std::string, std::string> key_value(std::string_view text) {
    auto eq = text.find('=');
    if (eq == std::string_view::npos) return {std::string(trim(text)), std::string()};
    return {std::string(trim(text.substr(0, eq))), std::string(trim(text.substr(eq + 1)))};
}

// Missing or unreadable text counts as one file, but an explicit 0 stays 0. The limit is applied
// in 64 bits, before narrowing: 5000 becomes 1000.
std::uint32_t drop_count(std::string_view text) {
    auto n = whole(trim(text));
    if (!n) return 1;
    return std::uint32_t(std::min<std::uint64_t>(*n, MAX_DROPPED));
}

// A count of 3 gives 0.kvstyle, 1.kvstyle and 2.kvstyle, so the names differ from each other.
std::vector<std::string> drop_names(std::uint32_t count) {
    std::vector<std::string> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(fmt::format("{}.kvstyle", i));
    return out;
}

// ISO 100 is 0 and each doubling adds 20: ISO 400 gives 40 and ISO 50 gives -20. ISO 6400 would
// give 120 and is held at 100. Zero and negative values are refused because they have no
// logarithm.
std::optional<float> iso_slider(std::string_view text) {
    auto iso = number(text);
    if (!iso || *iso <= 0.0) return std::nullopt;
    // The slider's scale ends at ISO 50 and 3200.
    return float(std::clamp(20.0 * std::log2(*iso / 100.0), -20.0, 100.0));
}

// Out of range values are pulled in, not refused: 120 becomes 100 and -5 becomes 0.
std::optional<float> lightness(std::string_view text) {
    auto L = number(text);
    if (!L) return std::nullopt;
    return float(std::clamp(*L, 0.0, 100.0));
}

// Scripts count from 1 and the result from 0, so "3" gives 2. Zero is caught first, since
// subtracting 1 from it would wrap round to a huge number.
std::uint32_t tour_step(std::string_view text) {
    auto n = whole(trim(text));
    if (!n || *n == 0) return 0;
    return std::uint32_t(std::min<std::uint64_t>(*n - 1, 1000));
}

// Matches the exact spelling; other text, empty included, gives 0.
std::uint8_t host_of(std::string_view text) {
    if (text == "lightroom_classic") return 1;
    if (text == "lightroom") return 2;
    if (text == "rapidraw") return 3;
    return 0;
}

// 0 is a real pane here, so an unknown name needs nullopt to be told apart from it.
std::optional<std::uint8_t> pane_of(std::string_view text) {
    if (text == "general") return 0;
    if (text == "films") return 1;
    if (text == "defaults") return 2;
    return std::nullopt;
}

std::optional<std::uint8_t> report_outcome(std::string_view text) {
    if (text == "offline") return 0;
    if (text == "too_many") return 1;
    if (text == "server") return 2;
    return std::nullopt;
}

// Empty or unknown text falls back to tab 0, so a help step without a value still names a tab.
std::uint8_t help_tab_of(std::string_view text) {
    if (text == "glossary") return 1;
    if (text == "films") return 2;
    if (text == "shortcuts") return 3;
    if (text == "agents") return 4;
    return 0;
}

// "Title|Detail" gives both parts, cut at the first bar and not trimmed. "Title|" gives an empty
// detail, which differs from the nullopt of a text without a bar.
std::pair<std::string, std::optional<std::string>> error_parts(std::string_view text) {
    auto bar = text.find('|');
    if (bar == std::string_view::npos) return {std::string(text), std::nullopt};
    return {std::string(text.substr(0, bar)), std::string(text.substr(bar + 1))};
}

std::string not_understood(std::string_view key) { return fmt::format("KAVRIK_STATE: no se entiende «{}»", key); }
std::string state_error(std::string_view error) { return fmt::format("KAVRIK_STATE: {}", error); }
std::string bad_pointer(std::string_view value) {
    return fmt::format("KAVRIK_STATE: pointer={} is not <x>:<y>", value);
}

// Control characters are escaped before the line end is added, so a message stays on one line and
// its own newline is not escaped. The flush makes it visible at once.
void report(std::string_view message) {
    std::string line = util::text::escape_controls(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace app::harness
