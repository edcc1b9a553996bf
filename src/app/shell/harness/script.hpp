#pragma once
// The screenshot harness: poses the window from a script and writes a
// picture of it, so any state of the window can be looked at without a
// person at the keyboard.
//
//   KAVRIK_STATE="add=a.jpg;b.jpg,select=0+1,split,pointer=100:200,click"
//   KAVRIK_SCREENSHOT=shot.png   KAVRIK_ZOOM=1
//
// The script is split at commas into key=value steps. Pointer steps
// (pointer, click, right_click, press) go to a queue of their own, which the
// window's raw-input hook plays one step a frame once every other step has
// run. This module reads the script, the places that name photos and the
// values of the steps; the application carries the steps out. The shot
// waits until the window is quiet, then writes the picture and closes the
// window. Every message goes to standard error.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/context.hpp"
#include "window/geometry.hpp"
#include "window/input.hpp"

namespace app::harness {

// One step of the pointer queue.
struct PointerStep {
    enum class Kind : std::uint8_t {
        Move,    // the pointer goes to `pos` (and stays there)
        Button,  // a button goes down or up at the pointer
        Idle,    // nothing this frame
    };
    Kind kind = Kind::Idle;
    window::Vec2 pos;        // Move: points in the window
    bool secondary = false;  // Button: the right button instead of the left
    bool pressed = false;    // Button: down (true) or up

    friend bool operator==(const PointerStep&, const PointerStep&) = default;
};

// What a step of the script does.
enum class StepKind : std::uint8_t {
    Add, Select, SelectAll, Alone, Modified, Set, PickStock, NewVariant, CloneVariant, HandedOver,  // photos
    PhotoMenu, NoList, Drop, Split, NoLoupe, LoupeZoom, LoupeAt, SaveBack, ExportNow,              // list, viewer
    Stock, Focus, NoPanel, Width, Scroll, Collapsed, Expanded, Fold, Folded, HoverSection,         // side panel
    Apply, Save, Rename, Context, Hover, Menu, Search, Import, Export,                              // styles
    ExportTab, ExportName, ExportFolder, ExportRename, ExportDelete, ExportTick, ExportInstagram,  // presets
    Settings, Accent, ViewerBg, Hide, Initial, Default, SameIso, Help, Tour, Omnibox, Report,      // windows
    Closing, Notice, NoticeFinder, Error,
    Unknown,  // a key the harness does not know: reported when its turn comes
};

// The step of a key ("select" -> Select), Unknown for any other.
StepKind step_of(std::string_view key);

struct Step {
    StepKind kind = StepKind::Unknown;
    std::string key;    // as written, trimmed
    std::string value;  // after the first '=', trimmed; empty without one

    friend bool operator==(const Step&, const Step&) = default;
};

struct DebugState {
    std::deque<Step> steps;            // every step but the pointer ones, in script order
    std::deque<PointerStep> pointer;   // the pointer steps, in order
    std::optional<window::Vec2> position;  // the pointer's place once a Move was played

    // Reads a script. Pointer values that do not read are reported in
    // `messages` ("KAVRIK_STATE: pointer={} is not <x>:<y>") and give no step.
    static DebugState parse(std::string_view script, std::vector<std::string>* messages = nullptr);
    // KAVRIK_STATE's script (empty when unset or not UTF-8); messages go to
    // standard error.
    static DebugState from_env();

    bool empty() const { return steps.empty() && pointer.empty(); }
};

// Plays the pointer queue into a frame's raw input (the raw-input hook):
// when `may_play` (no step left, no photo loading, a photo in view) one
// step is taken; once a position is known, a pointer move to it goes first
// among the frame's events and the real pointer's moves are dropped, so the
// pointer stays where the script put it and hover states stay. Nothing
// changes on frames that may not play.
void play_pointer(DebugState& state, window::RawInput& raw, bool may_play);

// Places: the 0-based position of a photo among the visible ones, from the
// text of a step (trimmed; empty names the first photo; else a whole number
// with an optional '+'; anything else, or a number beyond 64 bits, names
// nothing). The caller checks it against the number of visible photos.
std::optional<std::uint64_t> place_index(std::string_view text);
// The places of "0+2+5", split at every '+', those that read, in order.
std::vector<std::uint64_t> select_places(std::string_view text);

// Values of steps.
// A decimal number (an optional '+' allowed); none for anything else, also
// for NaN and infinities.
std::optional<double> number(std::string_view text);
// The text split at every `separator`, each part trimmed.
std::vector<std::string> split(std::string_view text, char separator);
// "a:b" split at the first ':' (each half trimmed); none without a ':'.
std::optional<std::pair<std::string, std::string>> pair_at_colon(std::string_view text);
// "key=value" split at the first '=' (each half trimmed); the whole text as
// the key and an empty value without one.
std::pair<std::string, std::string> key_value(std::string_view text);
// drop=n: the number of files (1 when n is not a whole number; at most 1000,
// since each is a path held in memory).
std::uint32_t drop_count(std::string_view text);
// The names "0.kvstyle", "1.kvstyle" ... of `count` posed files.
std::vector<std::string> drop_names(std::uint32_t count);
// same_iso=ISO: the ISO slider's value 20 × log2(ISO / 100), for a positive
// finite ISO; none otherwise.
std::optional<float> iso_slider(std::string_view text);
// tour=n: the 0-based step (0 or not a whole number: the first).
std::uint32_t tour_step(std::string_view text);
// handed_over=host: 0 Capture One, 1 Lightroom Classic, 2 Lightroom, 3
// RapidRAW ("capture_one", "lightroom_classic", "lightroom", "rapidraw";
// any other value counts as Capture One).
std::uint8_t host_of(std::string_view text);
// settings=pane: 0 general, 1 films, 2 defaults; none for another value.
std::optional<std::uint8_t> pane_of(std::string_view text);
// help=tab: 0 start, 1 glossary, 2 films, 3 shortcuts, 4 agents (another
// value: start).
std::uint8_t help_tab_of(std::string_view text);
// error=title|detail: the title and, with a '|', the detail.
std::pair<std::string, std::optional<std::string>> error_parts(std::string_view text);

// The harness's texts, byte for byte.
std::string not_understood(std::string_view key);   // "KAVRIK_STATE: no se entiende «{}»"
std::string state_error(std::string_view error);    // "KAVRIK_STATE: {}"
std::string bad_pointer(std::string_view value);    // "KAVRIK_STATE: pointer={} is not <x>:<y>"
std::string cannot_write(std::string_view path, std::string_view error);  // "KAVRIK_SCREENSHOT: cannot write {}: {}"
std::string not_ready(std::string_view path, double seconds);  // the shot's deadline passed
// Prints one harness message on standard error.
void report(std::string_view message);

// The shot: waits until the window is quiet, sets the viewer's zoom from
// KAVRIK_ZOOM once, takes the picture, writes it and closes the window.
// A window that stays busy for `deadline` seconds is closed without a
// picture, with exit status 1; so is one whose picture cannot be written.
class Shot {
public:
    // KAVRIK_SCREENSHOT's path when it is set and UTF-8; KAVRIK_ZOOM is read
    // here too (a finite positive number, else none).
    static std::optional<Shot> from_env();
    explicit Shot(std::filesystem::path path, std::optional<float> zoom = std::nullopt, double deadline = 60.0);

    enum class Action : std::uint8_t {
        Wait,     // ask for a repaint after `after` seconds and look again then
        SetZoom,  // set the viewer's zoom to `zoom`, repaint; the shot comes later
        Take,     // take the picture now
        GiveUp,   // the deadline passed
        Done,     // the picture was asked for already
    };
    struct Decision {
        Action action = Action::Wait;
        double after = 0.0;  // Wait: seconds
        float zoom = 1.0f;   // SetZoom
    };
    // What to do at the end of a frame at `now` (seconds), given whether
    // something is still working (an export, a photo loading, photos being
    // added) and whether the images on screen are ready.
    Decision decide(double now, bool busy, bool images_ready);

    // The whole end-of-frame step on a window: decide, then ask for repaints,
    // call `set_zoom`, request the screenshot (whose callback writes the file,
    // reports a failure and closes the window with status 1 on failure) or
    // give up with the message and status 1.
    template <class SetZoom>
    void step(window::Context& ctx, bool busy, bool images_ready, SetZoom&& set_zoom) {
        Decision d = decide(ctx.time(), busy, images_ready);
        if (d.action == Action::SetZoom) set_zoom(d.zoom);
        carry_out(ctx, d);
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    void carry_out(window::Context& ctx, const Decision& d);

    std::filesystem::path m_path;
    std::optional<float> m_zoom;
    double m_deadline;
    std::optional<double> m_started;
    std::optional<double> m_ready_since;
    bool m_taken = false;
};

// Writes the screenshot: ".png" paths as PNG (the only format the harness
// writes). The error is the reason alone.
util::Result<void, std::string> write_shot(const std::filesystem::path& path, const window::ColorImage& image);

}  // namespace app::harness
