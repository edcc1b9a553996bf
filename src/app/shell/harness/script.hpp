#pragma once
// The screenshot harness: poses the window from a script and writes a
// picture of it, so any state of the window can be looked at without a
// person at the keyboard.
//
//   KAVRIK_STATE="add=a.jpg;b.jpg,select=0+1,split,pointer=100:200,click"
//   KAVRIK_SCREENSHOT=shot.png   KAVRIK_ZOOM=1
//
// The script is split at commas into key=value steps. Pointer steps
// (pointer, click, double_click, right_click, press, and type=text, typed
// into whatever has the keyboard) go to a queue of their own, which the
// window's raw-input hook plays one step a frame once every other step has
// run. This module reads the script, the places that name photos and the
// values of the steps; the application carries the steps out. The shot
// waits until the window is quiet, then writes the picture and closes the
// window. Every message goes to standard error. The shot itself is in
// shot.hpp; the application carries the steps out (steps.cpp).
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
        Text,    // `text` is typed (a text event, as a key that types it)
    };
    Kind kind = Kind::Idle;
    window::Vec2 pos;        // Move: points in the window
    bool secondary = false;  // Button: the right button instead of the left
    bool pressed = false;    // Button: down (true) or up
    std::string text;        // Text: what is typed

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
// Whether this build can carry the step out. A step of a part of the window
// that is not built yet is reported as not understood when its turn comes,
// so a picture never looks posed when it is not.
bool built(StepKind kind);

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
    std::vector<std::string> fold_names;   // the develop sections the last fold step named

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
// finite ISO, within the slider's -20 to 100 (ISO 50 to 3200); none
// otherwise.
std::optional<float> iso_slider(std::string_view text);
// viewer_bg=L: a lightness within 0 to 100; none for what is no number.
std::optional<float> lightness(std::string_view text);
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
// notice=text and notice_finder=text: how long the posed notice stays.
inline constexpr double NOTICE_SECONDS = 8.0;
// report=outcome: 0 offline, 1 too many, 2 server ("offline", "too_many",
// "server"); none for another value.
std::optional<std::uint8_t> report_outcome(std::string_view text);
// The sample address a posed report shows.
inline constexpr std::string_view SAMPLE_EMAIL = "ana@example.org";
// error=title|detail: the title and, with a '|', the detail.
std::pair<std::string, std::optional<std::string>> error_parts(std::string_view text);

// The harness's texts, byte for byte.
std::string not_understood(std::string_view key);   // "KAVRIK_STATE: no se entiende «{}»"
std::string state_error(std::string_view error);    // "KAVRIK_STATE: {}"
std::string bad_pointer(std::string_view value);    // "KAVRIK_STATE: pointer={} is not <x>:<y>"
// Prints one harness message on standard error.
void report(std::string_view message);

}  // namespace app::harness
