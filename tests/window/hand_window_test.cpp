// A hand on the live window: the built kavrik under Xvfb, driven with real
// X pointer and key events (xdotool) as a user drives it, one window for
// every row. Each row finds its control by role and name in the window's
// accessibility record (written to a file by KAVRIK_ACCESS_FILE), acts on
// it and reads the result back from the record or the window link's state.
// After every row a click must still land: a control that keeps the
// pointer to itself fails every row after it. Rows whose fault is known and
// not mended yet carry the reason and are skipped with it.
//
// The parent test starts this same binary under a virtual X server; the
// children start kavrik and drive it.
#include <gtest/gtest.h>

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

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::xdotool;
using Clock = std::chrono::steady_clock;

const fs::path SAMPLE = fs::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg";

bool under_x() { return std::getenv("KAVRIK_TEST_HAND") != nullptr; }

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
};

struct Win {
    std::string name;
    Box box;
};

// One record as the window wrote it.
struct Record {
    std::vector<Node> nodes;
    std::vector<Win> wins;
    std::uint64_t active = 0;
    std::optional<std::pair<float, float>> mouse;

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
                r.nodes.push_back(std::move(n));
            } else if (f[0] == "win" && f.size() >= 6) {
                r.wins.push_back({f[1], {std::stof(f[2]), std::stof(f[3]), std::stof(f[4]), std::stof(f[5])}});
            } else if (f[0] == "active" && f.size() >= 2) {
                r.active = std::stoull(f[1]);
            } else if (f[0] == "mouse" && f.size() >= 3) {
                r.mouse = std::make_pair(std::stof(f[1]), std::stof(f[2]));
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
    // The first node of `role` drawn after `after` (the value cell of a row).
    const Node* next(const Node& after, std::string_view role) const {
        bool seen = false;
        for (const Node& n : nodes) {
            if (seen && n.role == role) return &n;
            if (n.id == after.id) seen = true;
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
        o.env = {{"HOME", home.string()},
                 {"XDG_CONFIG_HOME", (home / ".config").string()},
                 {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                 {"XDG_STATE_HOME", (home / ".local" / "state").string()},
                 {"XDG_CACHE_HOME", (home / ".cache").string()},
                 {"KAVRIK_SOCKET", socket().string()},
                 {"KAVRIK_ACCESS_FILE", record_path.string()},
                 {"KAVRIK_LANG", "en"}};
        o.unset = {"KAVRIK_STATE", "KAVRIK_SCREENSHOT", "KAVRIK_SESSION", "KAVRIK_PREFERENCES", "KAVRIK_STYLES_DIR",
                   "KAVRIK_CACHE_DIR", "KAVRIK_ZOOM", "KAVRIK_SCALE"};
        o.timeout = std::chrono::seconds(240);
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
        wait_for("the develop panel", [](const Record& r) { return r.find("Slider", "Halation") != nullptr; }, 20s);
    }

    void stop() {
        if (!child) return;
        ::kill(child->pid(), SIGTERM);
        child->finish();
        child.reset();
    }

    Record record() const { return Record::parse(testing_support::read_file(record_path)); }

    // Polls the record until `ok` holds or `limit` passes; the last record.
    Record wait_for(const std::string& what, const std::function<bool(const Record&)>& ok,
                    std::chrono::milliseconds limit = 3s) const {
        const auto end = Clock::now() + limit;
        Record r = record();
        while (!ok(r) && Clock::now() < end) {
            std::this_thread::sleep_for(20ms);
            r = record();
        }
        (void)what;
        return r;
    }
    // Whether `ok` holds within `limit`.
    bool within(const std::function<bool(const Record&)>& ok, std::chrono::milliseconds limit = 3s) const {
        return ok(wait_for("", ok, limit));
    }

    // The node of `role` named `label`, waiting for it to be drawn.
    std::optional<Node> node(std::string_view role, std::string_view label, int nth = 0,
                             std::chrono::milliseconds limit = 3s) const {
        const Record r =
            wait_for(std::string(label), [&](const Record& r) { return r.find(role, label, nth) != nullptr; }, limit);
        if (const Node* n = r.find(role, label, nth)) return *n;
        return std::nullopt;
    }

    // Pointer and keys, in points of the window (scale 1).
    void move(float x, float y) const {
        xdotool({"mousemove", "--window", window, std::to_string(int(std::lround(x))), std::to_string(int(std::lround(y)))});
        std::this_thread::sleep_for(40ms);
    }
    // A button pressed before the window has drawn a frame with the pointer
    // in its new place would land where the pointer was: wait for that frame.
    void hover(float x, float y) const {
        move(x + 1, y);
        move(x, y);
        seen_at(x, y);
        std::this_thread::sleep_for(20ms);
    }
    // Waits for a frame that saw the pointer at (x, y).
    void seen_at(float x, float y) const {
        const float px = std::round(x), py = std::round(y);
        within([&](const Record& r) {
            return r.mouse && std::abs(r.mouse->first - px) < 0.6f && std::abs(r.mouse->second - py) < 0.6f;
        }, 1500ms);
    }
    void click(float x, float y, int button = 1) const {
        hover(x, y);
        xdotool({"click", std::to_string(button)});
        std::this_thread::sleep_for(60ms);
    }
    void click(const Node& n) const { click(n.box.cx(), n.box.cy()); }
    void double_click(float x, float y) const {
        hover(x, y);
        xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
        std::this_thread::sleep_for(60ms);
    }
    void ctrl_click(float x, float y) const {
        hover(x, y);
        xdotool({"keydown", "ctrl"});
        xdotool({"click", "1"});
        xdotool({"keyup", "ctrl"});
        std::this_thread::sleep_for(60ms);
    }
    void drag(float x0, float y0, float x1, float y1) const {
        hover(x0, y0);
        xdotool({"mousedown", "1"});
        std::this_thread::sleep_for(40ms);
        for (int i = 1; i <= 6; ++i) move(x0 + (x1 - x0) * float(i) / 6, y0 + (y1 - y0) * float(i) / 6);
        // A hand lets go once the knob has come along.
        seen_at(x1, y1);
        std::this_thread::sleep_for(20ms);
        xdotool({"mouseup", "1"});
        std::this_thread::sleep_for(60ms);
    }
    void wheel(float x, float y, bool down, int turns) const {
        hover(x, y);
        for (int i = 0; i < turns; ++i) {
            xdotool({"click", down ? "5" : "4"});
            std::this_thread::sleep_for(20ms);
        }
    }
    void key(const std::string& name) const {
        xdotool({"windowfocus", window});
        xdotool({"key", "--clearmodifiers", name});
        std::this_thread::sleep_for(60ms);
    }
    void type(const std::string& text) const {
        xdotool({"windowfocus", window});
        xdotool({"type", "--delay", "40", text});
        std::this_thread::sleep_for(60ms);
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
constexpr float PANEL_X = 1230;
constexpr float VISIBLE_TOP = 60;
constexpr float VISIBLE_BOTTOM = 850;

// Scrolls the side panel until the node `id` lies in its visible part.
std::optional<Node> reveal(Hand& h, std::uint64_t id) {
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
std::optional<Node> shown(Hand& h, std::string_view role, std::string_view label, int nth = 0) {
    auto n = h.node(role, label, nth);
    if (!n) return std::nullopt;
    return reveal(h, n->id);
}

// The toolkit windows every frame has.
bool main_window(const Win& w) {
    return w.name == "centre" || w.name == "controls" || w.name == "controls-edge" || w.name == "##MainMenuBar" ||
           w.name.rfind("##Tooltip", 0) == 0;
}
const Win* popup(const Record& r) { return r.win("##Popup"); }

// An open list, once it stays in one place: a list that opens above its face
// is first laid out below it for a frame.
std::optional<Win> open_list(const Hand& h, std::chrono::milliseconds limit = 3s) {
    const auto end = Clock::now() + limit;
    std::optional<Win> last;
    while (Clock::now() < end) {
        const Record r = h.record();
        const Win* now = popup(r);
        if (now != nullptr && last && now->name == last->name && now->box.x0 == last->box.x0 &&
            now->box.y0 == last->box.y0 && now->box.x1 == last->box.x1 && now->box.y1 == last->box.y1)
            return last;
        if (now != nullptr) {
            last = *now;
        } else {
            last.reset();
        }
        std::this_thread::sleep_for(80ms);
    }
    return std::nullopt;
}
const Win* menu(const Record& r) { return r.win("##Menu"); }
// A secondary window (Settings, Help) or dialog: any other toolkit window.
const Win* secondary(const Record& r) {
    for (const Win& w : r.wins) {
        if (!main_window(w) && w.name.rfind("##Popup", 0) != 0 && w.name.rfind("##Menu", 0) != 0) return &w;
    }
    return nullptr;
}

std::string node_value(const Hand& h, std::uint64_t id) {
    const Record r = h.record();
    const Node* n = r.by_id(id);
    return n == nullptr ? std::string("(gone)") : n->value;
}
std::string node_label(const Hand& h, std::uint64_t id) {
    const Record r = h.record();
    const Node* n = r.by_id(id);
    return n == nullptr ? std::string("(gone)") : n->label;
}

// Waits until the setting `key` is within `tolerance` of `want`; its last value.
std::optional<double> settle(const Hand& h, const std::string& key, double want, double tolerance = 0.01,
                             std::chrono::milliseconds limit = 2s) {
    const auto end = Clock::now() + limit;
    std::optional<double> v = h.setting(key);
    while (!(v && std::abs(*v - want) <= tolerance) && Clock::now() < end) {
        std::this_thread::sleep_for(40ms);
        v = h.setting(key);
    }
    return v;
}
std::string shown_number(const std::optional<double>& v) { return v ? std::to_string(*v) : std::string("none"); }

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

std::optional<SliderAt> slider(Hand& h, std::string_view label) {
    auto rail = shown(h, "Slider", label);
    if (!rail) return std::nullopt;
    return SliderAt{*rail};
}

// A slider row once its place holds still for a few frames (a scroll bar
// that comes or goes moves every rail).
std::optional<SliderAt> stable_slider(Hand& h, std::string_view label) {
    std::optional<SliderAt> last = slider(h, label);
    for (int i = 0; i < 20 && last; ++i) {
        std::this_thread::sleep_for(80ms);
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
void set_by_link(Hand& h, const std::string& key, const std::string& value) {
    window_link::Timings t;
    (void)window_link::ask_at(h.socket(), window_link::Command::edit(std::nullopt, std::nullopt, {{key, value}}), t);
}

// ---- the pointer still works: a click on the tab that is not shown must
// land, then the develop tab is brought back.
Outcome pointer_still_works(Hand& h) {
    for (const char* tab : {"Export", "Edit"}) {
        bool landed = false;
        for (int attempt = 0; attempt < 3 && !landed; ++attempt) {
            auto n = h.node("SelectableLabel", tab);
            if (!n) return std::string("no tab ") + tab + " in the record";
            h.click(*n);
            landed = h.within([&](const Record& r) {
                const Node* now = r.find("SelectableLabel", tab);
                return now != nullptr && now->selected == "1";
            }, 1500ms);
        }
        if (!landed) return std::string("three clicks on the ") + tab + " tab did not land: the pointer is lost";
    }
    return std::nullopt;
}

// ------------------------------------------------------------ develop tab

Outcome film_list_stays_in_the_window(Hand& h) {
    auto face = shown(h, "ComboBox", "No film");
    CHECK_ROW(face, "no film menu face");
    h.click(*face);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the film list did not open");
    const Box b = list->box;
    if (!(b.y1 <= 900.5 && b.y0 >= 19)) {
        h.key("Escape");
        if (!h.within([](const Record& r) { return popup(r) == nullptr; }, 1s)) h.click(*face);
        return "the film list runs off the 1400 × 900 window: y " + std::to_string(b.y0) + " to " + std::to_string(b.y1);
    }
    // The wheel brings the last film into the list, and a click picks it.
    h.wheel(b.cx(), b.cy(), true, 12);
    std::this_thread::sleep_for(200ms);
    h.click(b.cx(), b.y1 - 14);
    const bool picked = h.within([&](const Record& r) {
        const Node* n = r.by_id(face->id);
        return n != nullptr && n->label.find("Tri-X") != std::string::npos;
    });
    if (popup(h.record()) != nullptr) h.key("Escape");
    CHECK_ROW(picked, "the last row of the scrolled film list gave \"" + node_label(h, face->id) + "\", not Tri-X 400");
    return std::nullopt;
}

Outcome film_dropdown_picks_a_film(Hand& h) {
    set_by_link(h, "stock", "ravev");
    auto face = shown(h, "ComboBox", "No film");
    CHECK_ROW(face, "no film menu face");
    h.click(*face);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the film list did not open");
    // Kodak Portra 400, the sixth row: rows are 24 points from the list's top.
    h.click(face->box.cx(), list->box.y0 + 8 + 5 * 24 + 12);
    const bool picked = h.within([&](const Record& r) {
        const Node* n = r.by_id(face->id);
        return n != nullptr && n->label.find("Portra") != std::string::npos;
    });
    CHECK_ROW(picked, "the film face shows \"" + node_label(h, face->id) + "\" after a click on Kodak Portra 400");
    CHECK_ROW(h.within([](const Record& r) { return popup(r) == nullptr; }, 1s), "the list stays open after the pick");
    const bool enabled = h.within([](const Record& r) {
        const Node* n = r.find("Slider", "Halation");
        return n != nullptr && n->enabled;
    });
    CHECK_ROW(enabled, "Halation stays disabled with a film chosen");
    return std::nullopt;
}

Outcome slider_rail_drag(Hand& h) {
    set_by_link(h, "halation", "0");
    auto s = slider(h, "Halation");
    CHECK_ROW(s, "no Halation slider");
    h.within([&](const Record& r) { const Node* n = r.by_id(s->rail.id); return n && n->value == "0%"; });
    s = stable_slider(h, "Halation");
    CHECK_ROW(s, "no Halation slider");
    h.drag(s->knob_x(20), s->y(), s->knob_x(60), s->y());
    const std::optional<double> v = h.setting("halation");
    CHECK_ROW(v && std::abs(*v - 60) <= 3, "a drag to 60 % left halation at " + shown_number(v) + " (rail " +
                                               std::to_string(s->rail.box.x0) + " to " + std::to_string(s->rail.box.x1) +
                                               ", now " + std::to_string(h.record().by_id(s->rail.id)->box.x1) + ")");
    return std::nullopt;
}

Outcome slider_drag_lands_on_whole_steps(Hand& h) {
    auto s = stable_slider(h, "Halation");
    CHECK_ROW(s, "no Halation slider");
    h.drag(s->knob_x(60), s->y(), s->knob_x(73.3), s->y());
    const std::optional<double> v = h.setting("halation");
    CHECK_ROW(v && std::abs(*v - std::round(*v)) < 1e-4,
              "a drag lands between steps: halation " + shown_number(v) + ", shown " + node_value(h, s->rail.id));
    return std::nullopt;
}

Outcome slider_at_minimum_grabbed_by_left_half(Hand& h) {
    set_by_link(h, "halation", "0");
    CHECK_ROW(settle(h, "halation", 0), "halation did not go to 0");
    auto s = stable_slider(h, "Halation");
    CHECK_ROW(s, "no Halation slider");
    h.drag(s->knob_x(0) - 5, s->y(), s->knob_x(50) - 5, s->y());
    const std::optional<double> v = h.setting("halation");
    CHECK_ROW(v && std::abs(*v - 50) <= 4, "a drag from the knob's left half at 0 left halation at " + shown_number(v));
    return std::nullopt;
}

Outcome double_click_on_label_resets(Hand& h) {
    set_by_link(h, "curve", "80");
    CHECK_ROW(settle(h, "curve", 80), "curve did not go to 80");
    auto label = shown(h, "Label", "Curve");
    CHECK_ROW(label, "no Curve label");
    h.double_click(label->box.cx(), label->box.cy());
    const std::optional<double> v = settle(h, "curve", 50);
    CHECK_ROW(v && std::abs(*v - 50) < 0.01, "a double-click on the label left curve at " + shown_number(v));
    return std::nullopt;
}

// The value menu on the row of `rail`.
const Node* beside(const Record& r, const Node& rail) {
    for (const Node& n : r.nodes) {
        if (n.role == "ComboBox" && std::abs(n.box.cy() - rail.box.cy()) < 2) return &n;
    }
    return nullptr;
}

// Two rows named Color (the film's and the grain's) are two controls.
Outcome film_color_leaves_grain_color(Hand& h) {
    set_by_link(h, "film_color", "100");
    set_by_link(h, "grain_color", "45");
    CHECK_ROW(settle(h, "grain_color", 45), "grain_color did not go to 45");
    auto s = stable_slider(h, "Color");
    CHECK_ROW(s, "no Color slider");
    CHECK_ROW(s->rail.box.y0 < 900, "the film's Color rail is not where the film section is");
    h.drag(s->knob_x(100), s->y(), s->knob_x(50), s->y());
    const std::optional<double> film = h.setting("film_color");
    const std::optional<double> grain = h.setting("grain_color");
    CHECK_ROW(film && std::abs(*film - 50) <= 3, "a drag on the film's Color left film_color at " + shown_number(film));
    CHECK_ROW(grain && std::abs(*grain - 45) < 0.01, "a drag on the film's Color moved grain_color to " + shown_number(grain));
    return std::nullopt;
}

// No tooltip opens over the next row while a knob is held.
Outcome no_tooltip_while_dragging(Hand& h) {
    set_by_link(h, "halation", "20");
    auto s = slider(h, "Halation");
    CHECK_ROW(s, "no Halation slider");
    h.hover(s->knob_x(20), s->y());
    xdotool({"mousedown", "1"});
    bool tip = false;
    for (int i = 1; i <= 10; ++i) {
        h.move(s->knob_x(20 + 2 * i), s->y());
        h.seen_at(s->knob_x(20 + 2 * i), s->y());
        // A tip the hover opened before the press may take a frame to go.
        if (i > 2) tip = tip || h.record().win("##Tooltip") != nullptr;
    }
    xdotool({"mouseup", "1"});
    CHECK_ROW(!tip, "a tooltip opened while the knob was dragged");
    return std::nullopt;
}

// The In-camera EV face rounds before it takes the sign.
Outcome ev_face_has_no_signed_zero(Hand& h) {
    set_by_link(h, "shot_ev", "-0.04");
    auto rail = shown(h, "Slider", "In-camera EV");
    CHECK_ROW(rail, "no In-camera EV row");
    const bool zero = h.within([&](const Record& r) {
        const Node* f = beside(r, *rail);
        return f != nullptr && f->label == "0";
    });
    const Record r = h.record();
    const Node* f = beside(r, *rail);
    set_by_link(h, "shot_ev", "0");
    CHECK_ROW(zero, "−0.04 EV shows \"" + std::string(f ? f->label : "(none)") + "\" on the face, not 0");
    return std::nullopt;
}

// Opens the value box of Halation (a double-click or a Ctrl+click on it),
// types `text` and ends with `end`; the value then.
std::optional<double> type_in_value_box(Hand& h, bool ctrl, const std::string& text,
                                        const std::function<void(const SliderAt&)>& end) {
    set_by_link(h, "halation", "10");
    if (!settle(h, "halation", 10)) return std::nullopt;
    auto s = slider(h, "Halation");
    if (!s) return std::nullopt;
    if (ctrl) {
        h.ctrl_click(s->box_x(), s->y());
    } else {
        h.double_click(s->box_x(), s->y());
    }
    std::this_thread::sleep_for(150ms);
    h.key("ctrl+a");
    h.type(text);
    // The box shows what is typed while it is edited.
    h.within([&](const Record& r) {
        const Node* box = r.find("TextField", "Halation");
        return box != nullptr && box->value == text;
    }, 1s);
    end(*s);
    std::this_thread::sleep_for(300ms);
    return h.setting("halation");
}

Outcome value_box_enter(Hand& h) {
    auto v = type_in_value_box(h, false, "37", [&](const SliderAt&) { h.key("Return"); });
    CHECK_ROW(v && std::abs(*v - 37) < 0.01, "37 typed in the value box and Enter left halation at " + shown_number(v));
    return std::nullopt;
}

Outcome value_box_ctrl_click_enter(Hand& h) {
    auto v = type_in_value_box(h, true, "22", [&](const SliderAt&) { h.key("Return"); });
    CHECK_ROW(v && std::abs(*v - 22) < 0.01,
              "22 typed in the value box opened by Ctrl+click, then Enter, left halation at " + shown_number(v));
    return std::nullopt;
}

Outcome value_box_escape(Hand& h) {
    auto v = type_in_value_box(h, false, "12", [&](const SliderAt&) { h.key("Escape"); });
    CHECK_ROW(v && std::abs(*v - 10) < 0.01, "Escape after typing 12 left halation at " + shown_number(v) + ", not 10");
    return std::nullopt;
}

Outcome value_box_click_away(Hand& h) {
    auto v = type_in_value_box(h, false, "45", [&](const SliderAt& s) {
        // The label of the row above: a single click there changes nothing.
        const Record r = h.record();
        const Node* curve = r.find("Label", "Curve");
        h.click(curve != nullptr ? curve->box.cx() : s.rail.box.x0 - 60, curve != nullptr ? curve->box.cy() : s.y() - 25);
    });
    CHECK_ROW(v && std::abs(*v - 45) < 0.01, "45 typed, then a click away, left halation at " + shown_number(v));
    return std::nullopt;
}

Outcome typed_digits_on_a_focused_rail(Hand& h) {
    set_by_link(h, "halation", "30");
    CHECK_ROW(settle(h, "halation", 30), "halation did not go to 30");
    auto s = slider(h, "Halation");
    CHECK_ROW(s, "no Halation slider");
    h.click(s->knob_x(30), s->y());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(s->rail.id); return n && n->focused; }),
              "a click on the knob did not give the rail the keyboard focus");
    h.type("25");
    h.key("Return");
    std::optional<double> v = settle(h, "halation", 25);
    CHECK_ROW(v && std::abs(*v - 25) < 0.01, "25 and Enter typed on the focused rail left halation at " + shown_number(v));
    // Backspace with nothing typed puts the default back.
    h.click(s->knob_x(25), s->y());
    h.key("BackSpace");
    v = settle(h, "halation", 0);
    CHECK_ROW(v && std::abs(*v) < 0.01, "Backspace on the focused rail left halation at " + shown_number(v));
    h.key("Escape");
    return std::nullopt;
}

// Opens the value menu beside slider `label` and clicks the entry at
// `from_top` points below the list's top (negative: above its bottom).
Outcome pick_in_value_menu(Hand& h, std::string_view slider_label, float from_top, const std::string& want_face,
                           const std::string& key, double want) {
    auto rail = shown(h, "Slider", slider_label);
    CHECK_ROW(rail, "no slider " + std::string(slider_label));
    const Record r0 = h.record();
    const Node* face = beside(r0, *rail);
    CHECK_ROW(face, "no value menu beside " + std::string(slider_label));
    const Node f = *face;
    h.click(f);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the value menu did not open");
    const float y = from_top >= 0 ? list->box.y0 + from_top : list->box.y1 + from_top;
    h.click(list->box.cx(), y);
    const bool faced = h.within([&](const Record& r) {
        const Node* n = r.by_id(f.id);
        return n != nullptr && n->label == want_face;
    });
    CHECK_ROW(faced, "the face shows \"" + node_label(h, f.id) + "\", not \"" + want_face + "\"");
    const std::optional<double> v = settle(h, key, want);
    CHECK_ROW(v && std::abs(*v - want) < 0.01, key + " is " + shown_number(v));
    return std::nullopt;
}

Outcome value_menu_iso(Hand& h) { return pick_in_value_menu(h, "ISO", -14, "3200", "iso", 100); }
Outcome value_menu_in_camera_ev(Hand& h) { return pick_in_value_menu(h, "In-camera EV", 14, "\u22122", "shot_ev", -2); }

Outcome value_menu_shows_its_entries(Hand& h) {
    auto rail = shown(h, "Slider", "ISO");
    CHECK_ROW(rail, "no ISO slider");
    const Record r0 = h.record();
    const Node* face = beside(r0, *rail);
    CHECK_ROW(face, "no ISO menu");
    const Node f = *face;
    h.click(f);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the ISO menu did not open");
    const Box b = list->box;
    h.key("Escape");
    if (!h.within([](const Record& r) { return popup(r) == nullptr; }, 1s)) h.click(f);
    // "ISO 3200" at 13 points and the menu's margins: well over the face's width.
    CHECK_ROW(b.w() >= f.box.w(), "the ISO menu is " + std::to_string(b.w()) + " points wide, narrower than its face");
    CHECK_ROW(b.h() >= 7 * 16, "the ISO menu is " + std::to_string(b.h()) + " points high for seven entries");
    return std::nullopt;
}

Outcome segmented_push(Hand& h) {
    auto plus = shown(h, "Item", "+1");
    CHECK_ROW(plus, "no +1 segment");
    h.click(*plus);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(plus->id); return n && n->selected == "1"; }),
              "+1 is not selected after a click");
    const std::optional<double> v = settle(h, "push", 1);
    CHECK_ROW(v && *v == 1, "push is " + shown_number(v));
    auto zero = h.node("Item", "0");
    if (zero) h.click(*zero);
    return std::nullopt;
}

Outcome segmented_grain_type(Hand& h) {
    auto coarse = shown(h, "Item", "Coarse");
    CHECK_ROW(coarse, "no Coarse segment");
    h.click(*coarse);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(coarse->id); return n && n->selected == "1"; }),
              "Coarse is not selected after a click");
    return std::nullopt;
}

Outcome format_picker(Hand& h) {
    auto medium = shown(h, "Item", "Medium format, 6×4.5 · 6×6 · 6×7");
    CHECK_ROW(medium, "no medium format frame");
    h.click(*medium);
    const bool on = h.within([&](const Record& r) { const Node* n = r.by_id(medium->id); return n && n->selected == "1"; });
    // Back to 35 mm for the rows after.
    if (on) {
        if (auto small = h.node("Item", "35 mm, 36 × 24 mm")) h.click(*small);
    }
    CHECK_ROW(on, "a click on the medium format frame did not pick it");
    return std::nullopt;
}

Outcome section_fold(Hand& h) {
    const Record r0 = h.record();
    const Node* band = nullptr;
    for (const Node& n : r0.nodes) {
        if (n.role == "Section" && n.description == "Grain") band = &n;
    }
    CHECK_ROW(band, "no Grain section");
    auto b = reveal(h, band->id);
    CHECK_ROW(b, "the Grain section is gone");
    h.click(b->box.x0 + 60, b->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(b->id); return n && n->expanded == "0"; }),
              "a click on the Grain band did not fold it");
    auto again = reveal(h, b->id);
    CHECK_ROW(again, "the Grain section is gone once folded");
    h.click(again->box.x0 + 60, again->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(b->id); return n && n->expanded == "1"; }),
              "a second click did not open it again");
    return std::nullopt;
}

// The viewer's floating buttons answer a click and leave the loupe where it was.
Outcome floating_buttons(Hand& h) {
    auto split = h.node("Button", "Split view, original on the left (Y)");
    CHECK_ROW(split, "no Split button");
    const Record before = h.record();
    h.click(*split);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(split->id); return n && n->selected == "1"; }),
              "a click on Split did not turn the split view on");
    h.click(*split);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(split->id); return n && n->selected == "0"; }),
              "a second click on Split did not turn it off");
    auto zoom = h.node("Button", "Zoom level (Z switches between fit and 100%)");
    CHECK_ROW(zoom, "no zoom button");
    h.click(*zoom);
    const bool menu_open = h.within([](const Record& r) { return popup(r) != nullptr; }, 1500ms);
    if (menu_open) {
        h.key("Escape");
        if (!h.within([](const Record& r) { return popup(r) == nullptr; }, 1s)) h.click(*zoom);
    }
    CHECK_ROW(menu_open, "a click on the zoom button opened no menu");
    return std::nullopt;
}

// The loupe's picture on screen (the window sits at the screen's corner
// without a window manager), once two looks agree.
std::string loupe_pixels(Hand& h) {
    const Record r = h.record();
    const Node* loupe = r.find("Area", "Loupe");
    if (loupe == nullptr) return {};
    const std::string crop = std::to_string(int(loupe->box.w()) - 8) + "x" + std::to_string(int(loupe->box.h()) - 8) +
                             "+" + std::to_string(int(loupe->box.x0) + 4) + "+" + std::to_string(int(loupe->box.y0) + 4);
    std::string last;
    for (int i = 0; i < 20; ++i) {
        std::string now = testing_support::run_child({"import", "-window", "root", "-crop", crop, "rgb:-"}).out;
        if (!now.empty() && now == last) return now;
        last = std::move(now);
        std::this_thread::sleep_for(100ms);
    }
    return last;
}

Outcome floating_button_leaves_the_loupe(Hand& h) {
    const std::string before = loupe_pixels(h);
    CHECK_ROW(!before.empty(), "no loupe on screen");
    for (const char* name : {"Search (K)", "Zoom level (Z switches between fit and 100%)", "Split view, original on the left (Y)"}) {
        auto button = h.node("Button", name);
        CHECK_ROW(button, std::string("no button ") + name);
        h.click(*button);
        std::this_thread::sleep_for(300ms);
        h.key("Escape");
        if (std::string(name).rfind("Split", 0) == 0) h.click(*button);
        h.within([](const Record& r) { return secondary(r) == nullptr && popup(r) == nullptr; }, 1s);
        CHECK_ROW(loupe_pixels(h) == before, std::string("a click on ") + name + " moved the loupe");
    }
    return std::nullopt;
}

// ------------------------------------------------------------ export tab

Outcome open_export_tab(Hand& h) {
    auto tab = h.node("SelectableLabel", "Export");
    CHECK_ROW(tab, "no Export tab");
    h.click(*tab);
    CHECK_ROW(h.within([](const Record& r) { const Node* n = r.find("SelectableLabel", "Export"); return n && n->selected == "1"; }),
              "the Export tab did not open");
    return std::nullopt;
}

Outcome export_tick_box(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto box = shown(h, "CheckBox", "Optimized for Instagram");
    CHECK_ROW(box, "no Instagram tick box");
    const std::string was = box->checked;
    h.click(box->box.x0 + 11, box->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(box->id); return n && n->checked != was; }),
              "a click did not tick the box");
    auto again = reveal(h, box->id);
    CHECK_ROW(again, "the tick box is gone");
    h.click(again->box.x0 + 11, again->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(box->id); return n && n->checked == was; }),
              "a second click did not untick it");
    return std::nullopt;
}

Outcome export_preset_row(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto row = shown(h, "Item", "Web 2048 px");
    CHECK_ROW(row, "no preset Web 2048 px");
    h.click(row->box.x0 + 120, row->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(row->id); return n && n->selected == "1"; }),
              "a click did not select the preset");
    auto tick = shown(h, "CheckBox", "Export with \u201cWeb 2048 px\u201d");
    CHECK_ROW(tick, "no tick box on the preset row");
    const std::string was = tick->checked;
    h.click(*tick);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(tick->id); return n && n->checked != was; }),
              "a click did not tick the preset's box");
    h.click(*tick);
    h.within([&](const Record& r) { const Node* n = r.by_id(tick->id); return n && n->checked == was; });
    return std::nullopt;
}

Outcome export_preset_rename(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto row = shown(h, "Item", "16-bit TIFF");
    CHECK_ROW(row, "no preset 16-bit TIFF");
    h.double_click(row->box.x0 + 120, row->box.cy());
    std::this_thread::sleep_for(200ms);
    h.key("ctrl+a");
    h.type("Archive");
    h.key("Return");
    CHECK_ROW(h.within([](const Record& r) { return r.find("Item", "Archive") != nullptr; }),
              "a double-click, typing and Enter did not rename the preset");
    return std::nullopt;
}

Outcome export_segmented_and_value_menu(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto full = shown(h, "Item", "Full-size JPEG");
    CHECK_ROW(full, "no preset Full-size JPEG");
    h.click(full->box.x0 + 120, full->box.cy());
    auto reduce = shown(h, "Item", "Reduce");
    CHECK_ROW(reduce, "no Reduce segment");
    h.click(*reduce);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(reduce->id); return n && n->selected == "1"; }),
              "a click on Reduce did not pick it");
    // Long side's value menu: 1080 px, its first entry.
    auto rail = shown(h, "Slider", "Long side");
    CHECK_ROW(rail, "no Long side row");
    const Record r0 = h.record();
    const Node* face = nullptr;
    for (const Node& n : r0.nodes) {
        if (n.role == "ComboBox" && std::abs(n.box.cy() - rail->box.cy()) < 2) face = &n;
    }
    CHECK_ROW(face, "no Long side menu");
    const Node f = *face;
    h.click(f);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the Long side menu did not open");
    h.click(list->box.cx(), list->box.y0 + 14);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(f.id); return n && n->label == "1080"; }),
              "the Long side face shows \"" + node_label(h, f.id) + "\", not 1080");
    return std::nullopt;
}

Outcome export_value_box_quality(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto rail = shown(h, "Slider", "Quality");
    CHECK_ROW(rail, "no Quality row");
    const SliderAt s{*rail};
    h.double_click(s.box_x(), s.y());
    std::this_thread::sleep_for(150ms);
    h.key("ctrl+a");
    h.type("80");
    h.key("Return");
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(rail->id); return n && n->value == "80"; }),
              "80 typed in Quality's box and Enter show \"" + node_value(h, rail->id) + "\"");
    return std::nullopt;
}

Outcome export_dropdown(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto face = shown(h, "ComboBox", "sRGB");
    CHECK_ROW(face, "no colour space menu");
    h.click(*face);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the colour space list did not open");
    // Display P3, the second row.
    h.click(face->box.cx(), list->box.y0 + 8 + 24 + 12);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(face->id); return n && n->label == "Display P3"; }),
              "the face shows \"" + node_label(h, face->id) + "\" after a click on Display P3");
    return std::nullopt;
}

// A key button inserts its key at the template's cursor, not at its end.
Outcome export_key_buttons(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto field = shown(h, "TextField", "File name");
    CHECK_ROW(field, "the template field is not in the accessibility record");
    const std::string was = field->value;
    CHECK_ROW(was.rfind("{name}_", 0) == 0, "the template is \"" + was + "\"");
    h.click(field->box.x1 - 10, field->box.cy());
    h.key("Home");
    for (int i = 0; i < 7; ++i) h.key("Right");  // after "{name}_"
    auto film = shown(h, "Button", "Film");
    CHECK_ROW(film, "no Film key button");
    h.click(*film);
    const std::string want = "{name}_{film}" + was.substr(7);
    const bool inserted = h.within([&](const Record& r) {
        const Node* n = r.by_id(field->id);
        return n != nullptr && n->value == want;
    });
    const std::string now = h.record().by_id(field->id) ? h.record().by_id(field->id)->value : std::string();
    // The template as it was, typed back.
    if (auto f = reveal(h, field->id)) {
        h.click(f->box.x1 - 10, f->box.cy());
        h.key("ctrl+a");
        h.type(was);
        h.key("Return");
        h.within([&](const Record& r) { const Node* n = r.by_id(field->id); return n && n->value == was; });
    }
    CHECK_ROW(inserted, "the Film key with the cursor after {name}_ gave \"" + now + "\", not \"" + want + "\"");
    return std::nullopt;
}

// ------------------------------------------------------------ styles

Outcome style_row(Hand& h) {
    auto save = shown(h, "Button", "Save as style");
    CHECK_ROW(save, "no Save as style button");
    h.click(*save);
    CHECK_ROW(h.within([](const Record& r) { return secondary(r) != nullptr; }), "Save as style opened no dialog");
    std::this_thread::sleep_for(200ms);
    h.type("Hand");
    h.key("Return");
    CHECK_ROW(h.within([](const Record& r) { return r.find("Item", "Hand") != nullptr; }),
              "no style row Hand after saving; windows: " + h.record().wins_text());
    set_by_link(h, "halation", "70");
    auto row = shown(h, "Item", "Hand");
    CHECK_ROW(row, "the style row is gone");
    h.click(row->box.x0 + 40, row->box.cy());
    const std::optional<double> v = settle(h, "halation", 0, 0.01, 2s);
    CHECK_ROW(v && std::abs(*v) < 0.01, "a click on the style row did not apply it: halation " + shown_number(v));
    // A double-click renames it in place.
    auto again = shown(h, "Item", "Hand");
    CHECK_ROW(again, "the style row is gone");
    h.double_click(again->box.x0 + 40, again->box.cy());
    std::this_thread::sleep_for(200ms);
    h.key("ctrl+a");
    h.type("Palm");
    h.key("Return");
    CHECK_ROW(h.within([](const Record& r) { return r.find("Item", "Palm") != nullptr; }),
              "a double-click, typing and Enter did not rename the style");
    return std::nullopt;
}

// ------------------------------------------------------------ menu bar

// Kavrik ▸ the item at `item_y` of the menu at `menu_x`.
bool menu_item(Hand& h, float menu_x, float item_x, float item_y) {
    h.click(menu_x, 9);
    if (!h.within([](const Record& r) { return menu(r) != nullptr; }, 1500ms)) return false;
    h.click(item_x, item_y);
    return true;
}

Outcome menu_bar_escape(Hand& h) {
    h.click(25, 9);
    CHECK_ROW(h.within([](const Record& r) { return menu(r) != nullptr; }, 1500ms), "a click on Kavrik opened no menu");
    h.key("Escape");
    const bool closed = h.within([](const Record& r) { return menu(r) == nullptr; }, 1s);
    if (!closed) h.click(25, 9);
    h.within([](const Record& r) { return menu(r) == nullptr; }, 1s);
    CHECK_ROW(closed, "Escape did not close the Kavrik menu");
    // The next click lands.
    auto tab = h.node("SelectableLabel", "Export");
    CHECK_ROW(tab, "no Export tab");
    h.click(*tab);
    CHECK_ROW(h.within([](const Record& r) { const Node* n = r.find("SelectableLabel", "Export"); return n && n->selected == "1"; }, 1s),
              "the first click after the menu closed was lost");
    return std::nullopt;
}

Outcome menu_bar_opens_settings(Hand& h) {
    CHECK_ROW(menu_item(h, 25, 40, 54), "a click on Kavrik opened no menu");
    CHECK_ROW(h.within([](const Record& r) { return r.win("General###settings") != nullptr || r.find("Item", "Films"); }),
              "Kavrik ▸ Settings… opened no Settings window");
    return std::nullopt;
}

// ------------------------------------------------------------ Settings

const Win* settings_window(const Record& r) {
    for (const Win& w : r.wins) {
        if (w.name.find("###settings") != std::string::npos) return &w;
    }
    return nullptr;
}

void close_by_button(Hand& h, const Win& w) { h.click(w.box.x1 - 18, w.box.y0 + 12); }

Outcome ensure_settings(Hand& h) {
    if (settings_window(h.record()) != nullptr) return std::nullopt;
    menu_item(h, 25, 40, 54);
    CHECK_ROW(h.within([](const Record& r) { return settings_window(r) != nullptr; }), "the Settings window did not open");
    return std::nullopt;
}

Outcome settings_panes_and_tick_box(Hand& h) {
    if (auto failed = ensure_settings(h)) return failed;
    auto films = h.node("Item", "Films");
    CHECK_ROW(films, "no Films pane");
    h.click(*films);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(films->id); return n && n->selected == "1"; }),
              "a click did not open the Films pane");
    auto general = h.node("Item", "General");
    CHECK_ROW(general, "no General pane");
    h.click(*general);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(general->id); return n && n->selected == "1"; }),
              "a click did not open the General pane");
    auto keys = h.node("CheckBox", "Show the keys");
    CHECK_ROW(keys, "no Show the keys tick box");
    const std::string was = keys->checked;
    h.click(keys->box.x0 + 10, keys->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(keys->id); return n && n->checked != was; }),
              "a click did not flip Show the keys");
    h.click(keys->box.x0 + 10, keys->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(keys->id); return n && n->checked == was; }),
              "a second click did not flip it back");
    return std::nullopt;
}

Outcome settings_value_menu(Hand& h) {
    if (auto failed = ensure_settings(h)) return failed;
    auto rail = h.node("Slider", "Background");
    CHECK_ROW(rail, "no Background row");
    const Record r0 = h.record();
    const Node* face = nullptr;
    for (const Node& n : r0.nodes) {
        if (n.role == "ComboBox" && std::abs(n.box.cy() - rail->box.cy()) < 2) face = &n;
    }
    CHECK_ROW(face, "no Background menu");
    const Node f = *face;
    h.click(f);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the Background menu did not open");
    h.click(list->box.cx(), list->box.y1 - 14);  // 100, the last entry
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(f.id); return n && n->label == "100"; }),
              "the Background face shows \"" + node_label(h, f.id) + "\", not 100");
    return std::nullopt;
}

Outcome settings_keys_stay_in_settings(Hand& h) {
    if (auto failed = ensure_settings(h)) return failed;
    set_by_link(h, "halation", "40");
    CHECK_ROW(settle(h, "halation", 40), "halation did not go to 40");
    const Win* w = settings_window(h.record());
    CHECK_ROW(w, "no Settings window");
    h.click(w->box.cx(), w->box.y0 + 10);  // its title bar: Settings has the focus
    h.key("r");
    std::this_thread::sleep_for(400ms);
    const std::optional<double> v = h.setting("halation");
    CHECK_ROW(v && std::abs(*v - 40) < 0.01, "R pressed in Settings reset the photo: halation " + shown_number(v));
    return std::nullopt;
}

// After a pick in one of its menus Settings still has the keys.
Outcome settings_keys_after_a_menu_pick(Hand& h) {
    if (auto failed = ensure_settings(h)) return failed;
    set_by_link(h, "halation", "40");
    CHECK_ROW(settle(h, "halation", 40), "halation did not go to 40");
    auto rail = h.node("Slider", "Background");
    CHECK_ROW(rail, "no Background row");
    const Record r0 = h.record();
    const Node* face = beside(r0, *rail);
    CHECK_ROW(face, "no Background menu");
    const Node f = *face;
    h.click(f);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the Background menu did not open");
    h.click(list->box.cx(), list->box.y0 + 14);  // 0, the first entry
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(f.id); return n && n->label == "0"; }),
              "the Background face shows \"" + node_label(h, f.id) + "\", not 0");
    h.key("r");
    std::this_thread::sleep_for(400ms);
    const std::optional<double> v = h.setting("halation");
    CHECK_ROW(v && std::abs(*v - 40) < 0.01,
              "R pressed after a pick in Settings' Background menu reset the photo: halation " + shown_number(v));
    return std::nullopt;
}

Outcome settings_escape_closes(Hand& h) {
    if (auto failed = ensure_settings(h)) return failed;
    if (const Win* w = settings_window(h.record())) h.click(w->box.cx(), w->box.y0 + 10);
    h.key("Escape");
    const bool closed = h.within([](const Record& r) { return settings_window(r) == nullptr; }, 1s);
    if (!closed) {
        if (const Win* w = settings_window(h.record())) close_by_button(h, *w);
    }
    CHECK_ROW(closed, "Escape did not close Settings");
    return std::nullopt;
}

Outcome settings_close_button(Hand& h) {
    if (auto failed = ensure_settings(h)) return failed;
    const Win* w = settings_window(h.record());
    CHECK_ROW(w, "no Settings window");
    close_by_button(h, *w);
    CHECK_ROW(h.within([](const Record& r) { return settings_window(r) == nullptr; }), "its close button did not close Settings");
    return std::nullopt;
}

// ------------------------------------------------------------ Help

const Win* help_window(const Record& r) {
    for (const Win& w : r.wins) {
        if (!main_window(w) && w.name.find("###settings") == std::string::npos && w.name.rfind("##Popup", 0) != 0 &&
            w.name.rfind("##Menu", 0) != 0)
            return &w;
    }
    return nullptr;
}

Outcome ensure_help(Hand& h) {
    if (help_window(h.record()) != nullptr) return std::nullopt;
    menu_item(h, 323, 350, 51);  // Help ▸ Getting Started
    CHECK_ROW(h.within([](const Record& r) { return help_window(r) != nullptr; }), "Help ▸ Getting Started opened no window");
    return std::nullopt;
}

// Keys pressed in Help stay in Help: Backspace does not remove the photo.
Outcome help_keys_stay_in_help(Hand& h) {
    if (auto failed = ensure_help(h)) return failed;
    const Win* w = help_window(h.record());
    CHECK_ROW(w, "no Help window");
    h.click(w->box.cx(), w->box.y0 + 12);  // its title bar: Help has the focus
    h.key("BackSpace");
    std::this_thread::sleep_for(400ms);
    window_link::Timings t;
    auto reply = window_link::ask_at(h.socket(), window_link::Command::state(), t);
    CHECK_ROW(reply && *reply, "no answer from the window link");
    const nlohmann::json& state = **reply;
    const std::size_t photos = state.contains("photos") ? state["photos"].size() : 0;
    if (photos == 0) h.key("ctrl+z");
    CHECK_ROW(photos == 1, "Backspace pressed in Help removed the photo");
    return std::nullopt;
}

Outcome help_tabs(Hand& h) {
    if (auto failed = ensure_help(h)) return failed;
    const Record r = h.record();
    const Win* w = help_window(r);
    CHECK_ROW(w, "no Help window");
    std::vector<Node> tabs;
    for (const Node& n : r.nodes) {
        if ((n.role == "SelectableLabel" || n.role == "Item") && n.selected != "-" && n.box.x0 >= w->box.x0 &&
            n.box.x1 <= w->box.x1 && n.box.y0 >= w->box.y0 && n.box.y1 <= w->box.y1)
            tabs.push_back(n);
    }
    CHECK_ROW(tabs.size() >= 2, "the Help window has no tabs in the record; windows: " + r.wins_text());
    const Node& other = tabs[0].selected == "1" ? tabs[1] : tabs[0];
    h.click(other);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(other.id); return n && n->selected == "1"; }),
              "a click on the Help tab " + other.label + " did not open it");
    return std::nullopt;
}

Outcome help_close_button_right_half(Hand& h) {
    if (auto failed = ensure_help(h)) return failed;
    const Win* w = help_window(h.record());
    CHECK_ROW(w, "no Help window");
    // The cross sits 17.5 points in from the right edge; its right half lies
    // over the side panel's edge.
    h.click(w->box.x1 - 16.5f, w->box.y0 + 12.5f);
    const bool closed = h.within([](const Record& r) { return help_window(r) == nullptr; }, 1500ms);
    if (!closed) {
        if (const Win* still = help_window(h.record())) close_by_button(h, *still);
        h.within([](const Record& r) { return help_window(r) == nullptr; }, 1s);
    }
    CHECK_ROW(closed, "a click on the right half of Help's close button did not close it");
    return std::nullopt;
}

// ------------------------------------------------------------ Tab walk

Outcome tab_walk(Hand& h) {
    // Every enabled keyboard control of the develop panel, as drawn.
    auto controls = [](const Record& r) {
        std::map<std::uint64_t, std::string> out;
        for (const Node& n : r.nodes) {
            if (!n.enabled || n.box.x0 < 1060) continue;
            const bool control = n.role == "Slider" || n.role == "Track" || (n.role == "Area" && n.label == "Format") ||
                                 (n.role == "ComboBox" && n.box.w() > 100);  // the film and filter lists, not value menus
            if (control) out[n.id] = n.role + " " + n.label;
        }
        return out;
    };
    const std::map<std::uint64_t, std::string> expected =
        controls(h.wait_for("panel", [&](const Record& r) { return controls(r).size() > 15; }));
    CHECK_ROW(expected.size() > 15, "too few panel controls in the record");
    // From no focus: Enter and Escape give a focused control's focus up.
    h.key("Escape");
    h.within([](const Record& r) { return r.focused() == nullptr; }, 1s);
    std::vector<std::uint64_t> walked;
    std::map<std::uint64_t, int> times;
    std::string stuck;
    for (int i = 0; i < 3 * int(expected.size()); ++i) {
        h.key("Tab");
        const std::uint64_t last = walked.empty() ? 0 : walked.back();
        const Record now = h.wait_for("focus", [&](const Record& r) {
            const Node* f = r.focused();
            return f != nullptr && f->id != last;
        }, 1500ms);
        const Node* f = now.focused();
        if (f == nullptr || f->id == last) {
            stuck = "Tab did not move the focus from " + std::string(f ? f->label : "(none)");
            break;
        }
        if (!walked.empty() && f->id == walked.front()) break;
        walked.push_back(f->id);
        ++times[f->id];
    }
    h.key("Escape");
    std::string missing;
    for (const auto& [id, name] : expected) {
        if (times[id] != 1) missing += name + " (" + std::to_string(times[id]) + "×); ";
    }
    CHECK_ROW(stuck.empty(), stuck);
    CHECK_ROW(missing.empty(), "Tab does not reach every panel control once: " + missing);
    return std::nullopt;
}

// ------------------------------------------------------------ the table

// A row's known fault: the reason it is skipped until the fault is mended.
const char* const WORKS = nullptr;
const char* const CLICK_AWAY = "the value box drops what was typed when a click elsewhere ends the edit (fault 1)";

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"film_list_stays_in_the_window", WORKS, film_list_stays_in_the_window},
        {"film_dropdown_picks_a_film", WORKS, film_dropdown_picks_a_film},
        {"slider_rail_drag", WORKS, slider_rail_drag},
        {"film_color_leaves_grain_color", WORKS, film_color_leaves_grain_color},
        {"no_tooltip_while_dragging", WORKS, no_tooltip_while_dragging},
        {"slider_drag_lands_on_whole_steps", WORKS, slider_drag_lands_on_whole_steps},
        {"slider_at_minimum_grabbed_by_left_half", WORKS, slider_at_minimum_grabbed_by_left_half},
        {"double_click_on_label_resets", WORKS, double_click_on_label_resets},
        {"value_box_enter", WORKS, value_box_enter},
        {"value_box_escape", WORKS, value_box_escape},
        {"value_box_click_away", CLICK_AWAY, value_box_click_away},
        {"value_box_ctrl_click_enter", WORKS, value_box_ctrl_click_enter},
        {"typed_digits_on_a_focused_rail", WORKS, typed_digits_on_a_focused_rail},
        {"value_menu_shows_its_entries", WORKS, value_menu_shows_its_entries},
        {"value_menu_iso", WORKS, value_menu_iso},
        {"value_menu_in_camera_ev", WORKS, value_menu_in_camera_ev},
        {"ev_face_has_no_signed_zero", WORKS, ev_face_has_no_signed_zero},
        {"segmented_push", WORKS, segmented_push},
        {"segmented_grain_type", WORKS, segmented_grain_type},
        {"format_picker", WORKS, format_picker},
        {"section_fold", WORKS, section_fold},
        {"floating_buttons", WORKS, floating_buttons},
        {"floating_button_leaves_the_loupe", WORKS, floating_button_leaves_the_loupe},
        {"style_row", WORKS, style_row},
        {"tab_walk", WORKS, tab_walk},
        {"export_tick_box", WORKS, export_tick_box},
        {"export_preset_row", WORKS, export_preset_row},
        {"export_preset_rename", WORKS, export_preset_rename},
        {"export_segmented_and_value_menu", WORKS, export_segmented_and_value_menu},
        {"export_dropdown", WORKS, export_dropdown},
        {"export_value_box_quality", WORKS, export_value_box_quality},
        {"export_key_buttons", WORKS, export_key_buttons},
        {"menu_bar_escape", WORKS, menu_bar_escape},
        {"menu_bar_opens_settings", WORKS, menu_bar_opens_settings},
        {"settings_panes_and_tick_box", WORKS, settings_panes_and_tick_box},
        {"settings_value_menu", WORKS, settings_value_menu},
        {"settings_keys_stay_in_settings", WORKS, settings_keys_stay_in_settings},
        {"settings_keys_after_a_menu_pick", WORKS, settings_keys_after_a_menu_pick},
        {"settings_escape_closes", WORKS, settings_escape_closes},
        {"settings_close_button", WORKS, settings_close_button},
        {"help_tabs", WORKS, help_tabs},
        {"help_close_button_right_half", WORKS, help_close_button_right_half},
        // Last: on a branch where it fails the photo is gone.
        {"help_keys_stay_in_help", WORKS, help_keys_stay_in_help},
    };
    return table;
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// One window for every row, started by the first row.
class HandRow : public testing::TestWithParam<Row> {
public:
    static void SetUpTestSuite() {
        if (!under_x()) return;
        s_hand = new Hand;
        s_hand->start();
    }
    static void TearDownTestSuite() {
        if (s_hand == nullptr) return;
        s_hand->stop();
        delete s_hand;
        s_hand = nullptr;
    }
    static Hand* s_hand;
};
Hand* HandRow::s_hand = nullptr;

TEST_P(HandRow, Acts) {
    if (!under_x()) GTEST_SKIP() << "runs under Xvfb, started by HandOnTheWindow.EveryKindOfControl";
    Hand& h = *s_hand;
    ASSERT_FALSE(h.window.empty()) << "the window never showed: " << testing_support::never_shown(*h.child);
    ASSERT_FALSE(h.child->ends_within(0ms)) << "the window has ended";
    const Row& row = GetParam();
    Outcome outcome = row.run(h);
    // Whatever the row did, the next one needs a pointer that works and the
    // develop tab: a row that leaves the pointer caught has failed.
    if (const Outcome pointer = pointer_still_works(h)) {
        outcome = (outcome ? *outcome + "; " : std::string()) + "after this row: " + *pointer + " (active widget " +
                  std::to_string(h.record().active) + ")";
    }
    if (row.known_fault != nullptr) {
        if (outcome) GTEST_SKIP() << "known fault, not mended yet: " << row.known_fault << ": " << *outcome;
        ADD_FAILURE() << "passes now: clear its known fault (" << row.known_fault << ")";
    } else if (outcome) {
        ADD_FAILURE() << *outcome;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HandRow, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The parent: this binary's rows under a virtual X server of their own.
TEST(HandOnTheWindow, EveryKindOfControl) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_TEST_HAND", "1"}};
    options.timeout = std::chrono::seconds(240);
    const auto started = Clock::now();
    const testing_support::ChildRun run = testing_support::run_under_x(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=Rows/HandRow.*"}, options, "1600x1200");
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // The rows skipped for a known fault, with their reasons, for the log.
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        if (line.find("known fault") != std::string::npos || line.find("[  SKIPPED ]") != std::string::npos)
            std::cout << line << "\n";
    }
    std::cout << "rows ran in " << seconds << " s\n";
    ASSERT_EQ(run.status, 0) << run.out << run.err;
}

}  // namespace
