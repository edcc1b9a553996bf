#pragma once
// The hand the live-window test drives kavrik with: the window's
// accessibility record as KAVRIK_ACCESS_FILE writes it, a kavrik started
// under the test's X server with folders of its own, real pointer and key
// events through xdotool, and the window link's state. Shared by the
// test's rows (hand_*_rows.cpp) and its table (hand_window_test.cpp).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "support/xdotool.hpp"
#include "window_link/client.hpp"


namespace hand {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::xdotool;
using Clock = std::chrono::steady_clock;

inline const fs::path SAMPLE = fs::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg";

inline bool under_x() { return std::getenv("KAVRIK_TEST_HAND") != nullptr; }

// ---------------------------------------------------------------- record

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float cx() const { return (x0 + x1) / 2; }
    float cy() const { return (y0 + y1) / 2; }
    float w() const { return x1 - x0; }
    float h() const { return y1 - y0; }
};

struct Node {
    std::uint64_t id = 0;
    std::uint64_t parent = 0;
    std::string role;
    bool enabled = true;
    bool focused = false;
    std::string selected, checked, expanded;  // "1", "0" or "-"
    Box box;
    std::string label;
    std::string value;
    std::string description;
    std::string window;  // the window of its own it is drawn in (empty: the main window)
};

struct Win {
    std::string name;
    Box box;
};

// A window of its own (Settings, Help ...) as the record has it.
struct Aside {
    std::string id;
    std::string title;
    bool focused = false;
    std::vector<Win> wins;
    std::optional<std::pair<float, float>> mouse;
};

// One record as the window wrote it.
struct Record {
    std::vector<Node> nodes;
    std::vector<Win> wins;
    std::uint64_t active = 0;
    std::optional<std::pair<float, float>> mouse;
    std::vector<Aside> asides;
    std::uint64_t frame = 0;  // the frame that wrote it (0: none yet)
    bool waiting = false;     // input held back for the next frame

    Aside* aside(std::string_view id) {
        for (Aside& a : asides) {
            if (a.id == id) return &a;
        }
        return nullptr;
    }
    const Aside* aside(std::string_view id) const { return const_cast<Record*>(this)->aside(id); }

    // The record as seen from the window of its own `id`: its nodes, its
    // toolkit windows and its pointer (empty when it is not shown).
    Record seen_from(std::string_view id) const {
        Record r;
        r.active = active;
        r.asides = asides;
        r.frame = frame;
        r.waiting = waiting;
        const Aside* a = aside(id);
        if (a == nullptr) return r;
        for (const Node& n : nodes) {
            if (n.window == id) r.nodes.push_back(n);
        }
        r.wins = a->wins;
        r.mouse = a->mouse;
        return r;
    }

    static Record parse(const std::string& text) {
        Record r;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            for (std::size_t at = 0;;) {
                const std::size_t tab = line.find('\t', at);
                f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
                if (tab == std::string::npos) break;
                at = tab + 1;
            }
            if (f[0] == "node" && f.size() >= 15) {
                Node n;
                n.id = std::stoull(f[1]);
                n.parent = std::stoull(f[2]);
                n.role = f[3];
                n.enabled = f[4] == "1";
                n.focused = f[5] == "1";
                n.selected = f[6];
                n.checked = f[7];
                n.expanded = f[8];
                n.box = {std::stof(f[9]), std::stof(f[10]), std::stof(f[11]), std::stof(f[12])};
                n.label = f[13];
                n.value = f[14];
                if (f.size() >= 16) n.description = f[15];
                if (f.size() >= 17) n.window = f[16];
                r.nodes.push_back(std::move(n));
            } else if (f[0] == "win" && f.size() >= 6) {
                r.wins.push_back({f[1], {std::stof(f[2]), std::stof(f[3]), std::stof(f[4]), std::stof(f[5])}});
            } else if (f[0] == "window" && f.size() >= 4) {
                r.asides.push_back({f[1], f[2], f[3] == "1", {}, std::nullopt});
            } else if (f[0] == "window_win" && f.size() >= 7) {
                if (Aside* a = r.aside(f[1]))
                    a->wins.push_back({f[2], {std::stof(f[3]), std::stof(f[4]), std::stof(f[5]), std::stof(f[6])}});
            } else if (f[0] == "window_mouse" && f.size() >= 4) {
                if (Aside* a = r.aside(f[1])) a->mouse = std::make_pair(std::stof(f[2]), std::stof(f[3]));
            } else if (f[0] == "active" && f.size() >= 2) {
                r.active = std::stoull(f[1]);
            } else if (f[0] == "mouse" && f.size() >= 3) {
                r.mouse = std::make_pair(std::stof(f[1]), std::stof(f[2]));
            } else if (f[0] == "frame" && f.size() >= 3) {
                r.frame = std::stoull(f[1]);
                r.waiting = f[2] == "1";
            }
        }
        return r;
    }

    // The `nth` node of `role` named `label` (from 0), in drawing order.
    const Node* find(std::string_view role, std::string_view label, int nth = 0) const {
        for (const Node& n : nodes) {
            if (n.role == role && n.label == label && nth-- == 0) return &n;
        }
        return nullptr;
    }
    const Node* by_id(std::uint64_t id) const {
        for (const Node& n : nodes) {
            if (n.id == id) return &n;
        }
        return nullptr;
    }
    const Node* focused() const {
        for (const Node& n : nodes) {
            if (n.focused) return &n;
        }
        return nullptr;
    }
    // A toolkit window whose name starts with `prefix`.
    const Win* win(std::string_view prefix) const {
        for (const Win& w : wins) {
            if (w.name.rfind(prefix, 0) == 0) return &w;
        }
        return nullptr;
    }
    std::string wins_text() const {
        std::string out;
        for (const Win& w : wins) out += w.name + "; ";
        return out;
    }
};

// ---------------------------------------------------------------- the hand

// The window, its record and a hand on it.
struct Hand {
    fs::path home;
    fs::path record_path;
    std::unique_ptr<testing_support::RunningChild> child;
    std::string window;
    // The window of its own the hand is on (its X window and its id in the
    // record), or none: the main window.
    std::string aside_window;
    std::string aside_id;

    // The X window the hand points and types at.
    const std::string& target() const { return aside_window.empty() ? window : aside_window; }
    // The hand on the window of its own `id` whose title is `title`, once
    // its X window shows (within `limit`); false when it does not.
    bool enter(const std::string& id, const std::string& title, std::chrono::milliseconds limit = 10s) {
        const std::string pid = std::to_string(child->pid());
        const auto end = Clock::now() + limit;
        std::string found;
        for (;;) {
            found = xdotool({"search", "--all", "--onlyvisible", "--pid", pid, "--name", "^" + title + "$"});
            found = found.substr(0, found.find('\n'));
            if (!found.empty() && found != window) break;
            found.clear();
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(50ms);
        }
        aside_window = found;
        aside_id = id;
        return true;
    }
    // Whether the X window the hand is on is still on the screen, `limit`
    // after it should have gone.
    bool aside_still_shown(std::chrono::milliseconds limit = 10s) const {
        const std::string pid = std::to_string(child->pid());
        const auto end = Clock::now() + limit;
        for (;;) {
            // Built by appends: g++ 12 warns, wrongly, on "\n" + a temporary.
            std::string shown = "\n";
            shown += xdotool({"search", "--onlyvisible", "--pid", pid});
            shown += "\n";
            if (shown.find("\n" + aside_window + "\n") == std::string::npos) return false;
            if (Clock::now() >= end) return true;
            std::this_thread::sleep_for(50ms);
        }
    }
    // Closes the window the hand is on as its frame's close button would:
    // through the window manager where one runs; where none does (plain
    // Xvfb) nothing draws that button, and Ctrl+W, the window's own close
    // key, stands in for it. Which of the two was used.
    std::string close_aside() const {
        if (testing_support::run_child({"wmctrl", "-m"}).status == 0) {
            testing_support::run_child({"wmctrl", "-i", "-c", aside_window});
            return "the window manager's close";
        }
        key("ctrl+w");
        return "Ctrl+W (no window manager draws a close button)";
    }
    // The hand back on the main window.
    void leave() {
        aside_window.clear();
        aside_id.clear();
    }
    // Where the hand last put the pointer, in points of the X window it was
    // put on.
    mutable std::pair<float, float> m_at{20, 20};
    mutable std::string m_at_target;
    mutable bool m_nudged = false;  // handled() has moved it a point below where the hand put it
    // The pointer to (x, y) of the target, rounded to whole points as X
    // has it.
    void warp(float x, float y) const {
        const float px = std::round(x), py = std::round(y);
        xdotool({"mousemove", "--window", target(), std::to_string(int(px)), std::to_string(int(py))});
        m_at = {px, py};
        m_at_target = target();
        m_nudged = false;
    }

    fs::path state() const { return home / ".local" / "state" / "Kavrik"; }
    // The link's folder must be the user's alone.
    fs::path socket() const { return home / "link" / "kavrik.sock"; }

    void start() {
        home = testing_support::fresh_dir("hand");
        record_path = home / "access.txt";
        testing_support::write_file(state() / "app.state", "Persisted(toured: true)");
        fs::create_directories(socket().parent_path());
        fs::permissions(socket().parent_path(), fs::perms::owner_all, fs::perm_options::replace);
        testing_support::ChildOptions o;
        o.env = testing_support::home_env(home);
        o.env.insert(o.env.end(), {{"KAVRIK_SOCKET", socket().string()},
                 {"KAVRIK_ACCESS_FILE", record_path.string()},
                 {"KAVRIK_LANG", "en"}});
        o.unset = {"KAVRIK_STATE", "KAVRIK_SCREENSHOT", "KAVRIK_SESSION", "KAVRIK_PREFERENCES", "KAVRIK_STYLES_DIR",
                   "KAVRIK_CACHE_DIR", "KAVRIK_ZOOM", "KAVRIK_SCALE"};
        o.timeout = std::chrono::seconds(480);
        child = testing_support::start_child({KAVRIK_EXE, SAMPLE.string()}, o);
        const std::string pid = std::to_string(child->pid());
        for (int i = 0; i < 300 && window.empty(); ++i) {
            if (child->ends_within(0ms)) break;
            window = xdotool({"search", "--onlyvisible", "--pid", pid});
            if (window.empty()) std::this_thread::sleep_for(100ms);
        }
        window = window.substr(0, window.find('\n'));
        if (window.empty()) return;
        xdotool({"windowfocus", "--sync", window});
        // The photo in and the panel drawn.
        wait_for([](const Record& r) { return r.find("Slider", "Halation") != nullptr; }, 20s);
    }

    void stop() {
        if (!child) return;
        ::kill(child->pid(), SIGTERM);
        child->finish();
        child.reset();
    }

    // The record as the window the hand is on sees it.
    Record record() const {
        Record r = Record::parse(testing_support::read_file(record_path));
        return aside_id.empty() ? r : r.seen_from(aside_id);
    }

    // Polls the record until `ok` holds or `limit` passes; the last record.
    Record wait_for(const std::function<bool(const Record&)>& ok,
                    std::chrono::milliseconds limit = 10s) const {
        const auto end = Clock::now() + limit;
        Record r = record();
        while (!ok(r) && Clock::now() < end) {
            std::this_thread::sleep_for(20ms);
            r = record();
        }
        return r;
    }
    // Whether `ok` holds within `limit`.
    bool within(const std::function<bool(const Record&)>& ok, std::chrono::milliseconds limit = 10s) const {
        return ok(wait_for(ok, limit));
    }

    // The node of `role` named `label`, waiting for it to be drawn.
    std::optional<Node> node(std::string_view role, std::string_view label, int nth = 0,
                             std::chrono::milliseconds limit = 10s) const {
        const Record r =
            wait_for([&](const Record& r) { return r.find(role, label, nth) != nullptr; }, limit);
        if (const Node* n = r.find(role, label, nth)) return *n;
        return std::nullopt;
    }

    // Waits until the window has taken in every event sent before. X events
    // reach it in the order they were made, and it takes them in in that
    // order (what it holds back for the next frame holds back all after
    // it), so once a frame has seen a pointer step made after them, it has
    // taken them all: the pointer a point down (or back up), seen, then
    // nothing held back. A limit only bounds a window that stopped drawing.
    void handled() const {
        if (m_at_target != target()) {
            m_at = {20, 20};  // a place in any window, where the hand has not pointed yet
            m_at_target = target();
            m_nudged = false;
        }
        const bool nudged = m_nudged;
        const auto [x, y] = m_at;
        warp(x, nudged ? y - 1 : y + 1);
        m_nudged = !nudged;
        seen_at(m_at.first, m_at.second);
        within([](const Record& r) { return !r.waiting; }, 30s);
    }

    // Pointer and keys, in points of the window (scale 1).
    void move(float x, float y) const {
        warp(x, y);
        seen_at(x, y);
    }
    // A button pressed before the window has drawn a frame with the pointer
    // in its new place would land where the pointer was: wait for that frame.
    void hover(float x, float y) const {
        move(x + 1, y);
        move(x, y);
    }
    // A frame drawn after now with nothing else changed: the pointer a
    // point down or back up.
    void poke() const { handled(); }
    // Waits for a frame that saw the pointer at (x, y), or for the window
    // of its own the hand is on to close (what it had is then taken).
    void seen_at(float x, float y) const {
        const float px = std::round(x), py = std::round(y);
        within([&](const Record& r) {
            if (!aside_id.empty() && r.aside(aside_id) == nullptr) return true;
            return r.mouse && std::abs(r.mouse->first - px) < 0.6f && std::abs(r.mouse->second - py) < 0.6f;
        }, 10s);
    }
    void click(float x, float y, int button = 1) const {
        hover(x, y);
        xdotool({"click", std::to_string(button)});
        handled();
    }
    void click(const Node& n) const { click(n.box.cx(), n.box.cy()); }
    void double_click(float x, float y) const {
        hover(x, y);
        xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
        handled();
    }
    void ctrl_click(float x, float y) const {
        hover(x, y);
        xdotool({"keydown", "ctrl"});
        xdotool({"click", "1"});
        xdotool({"keyup", "ctrl"});
        handled();
    }
    void drag(float x0, float y0, float x1, float y1) const {
        hover(x0, y0);
        xdotool({"mousedown", "1"});
        handled();
        for (int i = 1; i <= 6; ++i) move(x0 + (x1 - x0) * float(i) / 6, y0 + (y1 - y0) * float(i) / 6);
        // A hand lets go once the knob has come along.
        seen_at(x1, y1);
        xdotool({"mouseup", "1"});
        handled();
    }
    void wheel(float x, float y, bool down, int turns) const {
        hover(x, y);
        for (int i = 0; i < turns; ++i) {
            xdotool({"click", down ? "5" : "4"});
            handled();
        }
    }
    // Keys go to the window the hand is on, once it has the keyboard.
    void focus() const {
        xdotool({"windowfocus", "--sync", target()});
        if (aside_id.empty()) return;
        within([&](const Record& r) { const Aside* a = r.aside(aside_id); return a != nullptr && a->focused; }, 10s);
    }
    void key(const std::string& name) const {
        if (aside_id.empty()) {
            xdotool({"windowfocus", window});
        } else {
            focus();
        }
        xdotool({"key", "--clearmodifiers", name});
        handled();
    }
    void type(const std::string& text) const {
        if (aside_id.empty()) {
            xdotool({"windowfocus", window});
        } else {
            focus();
        }
        xdotool({"type", "--delay", "40", text});
        handled();
    }

    // The window link's state: the settings of the primary photo.
    nlohmann::json settings() const {
        window_link::Timings t;
        auto reply = window_link::ask_at(socket(), window_link::Command::state(), t);
        if (!reply || !*reply) return nlohmann::json::object();
        const nlohmann::json& state = **reply;
        if (!state.contains("selection") || !state["selection"].is_object()) return nlohmann::json::object();
        return state["selection"].value("settings", nlohmann::json::object());
    }
    std::optional<double> setting(const std::string& key) const {
        const nlohmann::json s = settings();
        if (!s.contains(key) || !s[key].is_number()) return std::nullopt;
        return s[key].get<double>();
    }
};


// ---------------------------------------------------------------- rows

// What a row found wrong, or nothing.
using Outcome = std::optional<std::string>;
#define CHECK_ROW(cond, text)                                   \
    do {                                                        \
        if (!(cond)) return Outcome(std::string(text));         \
    } while (0)

struct Row {
    const char* name;
    const char* known_fault;  // non-null: expected to fail until mended, skipped with this reason
    Outcome (*run)(Hand&);
};


// The panel's column and the part of it that shows, in points.
inline constexpr float PANEL_X = 1230;
inline constexpr float VISIBLE_TOP = 60;
inline constexpr float VISIBLE_BOTTOM = 850;

// Scrolls the side panel until the node `id` lies in its visible part.
inline std::optional<Node> reveal(Hand& h, std::uint64_t id) {
    for (int turn = 0; turn < 40; ++turn) {
        const Record r = h.record();
        const Node* n = r.by_id(id);
        if (n == nullptr) return std::nullopt;
        if (n->box.y0 >= VISIBLE_TOP && n->box.y1 <= VISIBLE_BOTTOM) return *n;
        const float before = n->box.y0;
        h.wheel(PANEL_X, 450, n->box.y1 > VISIBLE_BOTTOM, 1);
        h.within([&](const Record& now) {
            const Node* m = now.by_id(id);
            return m == nullptr || m->box.y0 != before;
        }, 500ms);
    }
    const Record r = h.record();
    if (const Node* n = r.by_id(id)) return *n;
    return std::nullopt;
}

// The node of `role` named `label`, scrolled into view.
inline std::optional<Node> shown(Hand& h, std::string_view role, std::string_view label, int nth = 0) {
    auto n = h.node(role, label, nth);
    if (!n) return std::nullopt;
    return reveal(h, n->id);
}

// The toolkit windows every frame has.
inline bool main_window(const Win& w) {
    return w.name == "centre" || w.name == "controls" || w.name == "controls-edge" || w.name == "##MainMenuBar" ||
           w.name.rfind("##Tooltip", 0) == 0;
}
inline const Win* popup(const Record& r) { return r.win("##Popup"); }

// An open list, once two frames show it in one place: a list that opens
// above its face is first laid out below it for a frame.
inline std::optional<Win> open_list(const Hand& h, std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    std::optional<Win> last;
    std::uint64_t last_frame = 0;
    while (Clock::now() < end) {
        const Record r = h.record();
        const Win* now = popup(r);
        if (now != nullptr && last && r.frame != last_frame && now->name == last->name &&
            now->box.x0 == last->box.x0 && now->box.y0 == last->box.y0 && now->box.x1 == last->box.x1 &&
            now->box.y1 == last->box.y1)
            return last;
        if (now != nullptr) {
            last = *now;
            last_frame = r.frame;
        } else {
            last.reset();
        }
        h.poke();
    }
    return std::nullopt;
}
inline const Win* menu(const Record& r) { return r.win("##Menu"); }
// A secondary window (Settings, Help) or dialog: any other toolkit window.
inline const Win* secondary(const Record& r) {
    for (const Win& w : r.wins) {
        if (!main_window(w) && w.name.rfind("##Popup", 0) != 0 && w.name.rfind("##Menu", 0) != 0) return &w;
    }
    return nullptr;
}

inline std::string node_value(const Hand& h, std::uint64_t id) {
    const Record r = h.record();
    const Node* n = r.by_id(id);
    return n == nullptr ? std::string("(gone)") : n->value;
}
inline std::string node_label(const Hand& h, std::uint64_t id) {
    const Record r = h.record();
    const Node* n = r.by_id(id);
    return n == nullptr ? std::string("(gone)") : n->label;
}

// Waits until the setting `key` is within `tolerance` of `want`; its last value.
inline std::optional<double> settle(const Hand& h, const std::string& key, double want, double tolerance = 0.01,
                             std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    std::optional<double> v = h.setting(key);
    while (!(v && std::abs(*v - want) <= tolerance) && Clock::now() < end) {
        std::this_thread::sleep_for(40ms);
        v = h.setting(key);
    }
    return v;
}
// Whether the setting `key` comes to `want` (settle's last value may be
// any other).
inline bool settled(const Hand& h, const std::string& key, double want, double tolerance = 0.01) {
    const std::optional<double> v = settle(h, key, want, tolerance);
    return v && std::abs(*v - want) <= tolerance;
}
inline std::string shown_number(const std::optional<double>& v) { return v ? std::to_string(*v) : std::string("none"); }

// A slider row of the develop tab: its rail, knob place and value cell.
struct SliderAt {
    Node rail;
    float knob_x(double value, double min = 0, double max = 100) const {
        const float x0 = rail.box.x0 + 6, x1 = rail.box.x1 - 6;
        return x0 + float((value - min) / (max - min)) * (x1 - x0);
    }
    // The value box: the 54-point cell at the row's right end.
    float box_x() const { return rail.box.x1 + 8 + 27; }
    float y() const { return rail.box.cy(); }
};

inline std::optional<SliderAt> slider(Hand& h, std::string_view label) {
    auto rail = shown(h, "Slider", label);
    if (!rail) return std::nullopt;
    return SliderAt{*rail};
}

// A slider row once its place holds still for a few frames (a scroll bar
// that comes or goes moves every rail).
inline std::optional<SliderAt> stable_slider(Hand& h, std::string_view label) {
    std::optional<SliderAt> last = slider(h, label);
    for (int i = 0; i < 20 && last; ++i) {
        h.poke();
        const Record r = h.record();
        const Node* now = r.by_id(last->rail.id);
        if (now == nullptr) return std::nullopt;
        if (now->box.x0 == last->rail.box.x0 && now->box.x1 == last->rail.box.x1 && now->box.y0 == last->rail.box.y0)
            return last;
        last = SliderAt{*now};
    }
    return last;
}

// The develop panel's Halation row set to `value` through the link, so a
// row starts from a known value whatever the rows before it did.
inline void set_by_link(Hand& h, const std::string& key, const std::string& value) {
    window_link::Timings t;
    (void)window_link::ask_at(h.socket(), window_link::Command::edit(std::nullopt, std::nullopt, {{key, value}}), t);
}

// ---- the pointer still works: a click on the tab that is not shown must
// land, then the develop tab is brought back.
inline Outcome pointer_still_works(Hand& h) {
    for (const char* tab : {"Export", "Edit"}) {
        bool landed = false;
        for (int attempt = 0; attempt < 3 && !landed; ++attempt) {
            auto n = h.node("SelectableLabel", tab);
            if (!n) return std::string("no tab ") + tab + " in the record";
            h.click(*n);
            landed = h.within([&](const Record& r) {
                const Node* now = r.find("SelectableLabel", tab);
                return now != nullptr && now->selected == "1";
            }, 10s);
        }
        if (!landed) return std::string("three clicks on the ") + tab + " tab did not land: the pointer is lost";
    }
    return std::nullopt;
}

// The value menu on the row of `rail`.
inline const Node* beside(const Record& r, const Node& rail) {
    for (const Node& n : r.nodes) {
        if (n.role == "ComboBox" && std::abs(n.box.cy() - rail.box.cy()) < 2) return &n;
    }
    return nullptr;
}


// The rows of the develop tab, the viewer and the styles, and the Tab walk;
// the rows of the export tab, the menu bar, Settings and Help.
std::vector<Row> panel_rows();
std::vector<Row> window_rows();

// A row's known fault: the reason it is skipped until the fault is mended.
inline const char* const WORKS = nullptr;

}  // namespace hand
