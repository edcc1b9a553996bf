#pragma once
// What the window tells assistive technology about the widgets of one
// frame: a node per widget that reports itself (its role, name, state and
// place), each under a parent node. The toolkit has no such layer, so the
// widgets fill this record as they are drawn; it is emptied at the start of
// every frame and read by tests (and by a desktop bridge, were one added).
//
//   window::AccessNode& n = ctx.access().add(id, window::Role::CheckBox, rect);
//   n.label = "Optimized for Instagram";
//   n.checked = on;
//
// Parents: a node goes under the innermost open AccessParent scope, else
// under the root (id 0). UI thread only.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "window/geometry.hpp"
#include "window/memory.hpp"

namespace window {

// The parent of nodes drawn outside any scope.
inline constexpr Id ACCESS_ROOT = 0;

enum class Role : std::uint8_t {
    Area,             // an interactive area with no kind of its own (the loupe, a handle, a hover area)
    Button,           // a push button, by text or icon; `selected` for a toggle
    CheckBox,         // on or off: `checked`
    ComboBox,         // a button that opens a list of values (a pop-up button)
    Item,             // a selectable item of a list or set: `selected`
    SelectableLabel,  // a text chosen by selecting it (tabs, result rows): `selected`
    Label,            // text that only informs (a notice, a row's name, a tag)
    Slider,           // a value on a rail: `value`
    Track,            // the track of a segmented control; holds the keyboard focus for its segments
    Section,          // a section's header band, parent of the header's widgets: `expanded`
    TextField,        // a value shown in a box that takes typing: `value` (the text while it is edited)
};

// How a change of the node's label is announced.
enum class Live : std::uint8_t {
    Off,     // not announced
    Polite,  // announced when the reader is idle, without interrupting
};

struct AccessNode {
    Id id = 0;
    Id parent = ACCESS_ROOT;
    Role role = Role::Area;
    std::string label;        // the accessible name
    std::string description;  // the longer explanation (a help tip, a band's title)
    std::string value;        // a value as shown (sliders)
    Id labelled_by = 0;       // the node whose text names this one (0: none)
    std::optional<bool> selected;
    std::optional<bool> checked;
    std::optional<bool> expanded;  // open or folded (section bands)
    bool enabled = true;
    bool focused = false;          // holds the keyboard focus
    Live live = Live::Off;
    Rect rect;                     // in points
    std::string window;            // the window of its own it is drawn in (empty: the main window)
};

// A window of its own drawn this frame, as its toolkit saw it: its nodes
// carry its id and their places are in its points.
struct AccessWindow {
    std::string id;
    std::string title;
    bool focused = false;
    std::vector<std::pair<std::string, Rect>> panels;  // the toolkit's windows in it (popups, menus)
    std::optional<Vec2> mouse;                          // the pointer's place (none when away)
};

class AccessTree {
public:
    // Registers node `id` under the current parent, or returns the node
    // registered earlier in this frame under that id with its role and
    // rectangle replaced. The reference stays valid for the frame.
    AccessNode& add(Id id, Role role, const Rect& rect);

    AccessNode* find(Id id);
    const AccessNode* find(Id id) const;
    // The first node of `role` named `label`.
    const AccessNode* find(Role role, std::string_view label) const;
    // The nodes under `parent`, in the order they were added.
    std::vector<const AccessNode*> children(Id parent) const;
    // Every node of the frame, in the order they were added.
    const std::deque<AccessNode>& nodes() const { return m_nodes; }

    // Nodes added from now on are drawn in the window of its own `id`
    // (empty: the main window).
    void set_window(std::string_view id) { m_window = std::string(id); }
    void add_window(AccessWindow w) { m_windows.push_back(std::move(w)); }
    const std::vector<AccessWindow>& windows() const { return m_windows; }

    // The parent new nodes go under.
    Id parent() const { return m_parents.empty() ? ACCESS_ROOT : m_parents.back(); }
    void push_parent(Id id) { m_parents.push_back(id); }
    void pop_parent();

    // Shell side: a new frame starts with no nodes.
    void clear();

private:
    std::deque<AccessNode> m_nodes;
    std::unordered_map<Id, std::size_t> m_index;
    std::vector<Id> m_parents;
    std::string m_window;
    std::vector<AccessWindow> m_windows;
};

// Nodes added while it lives go under `id`.
class AccessParent {
public:
    AccessParent(AccessTree& tree, Id id) : m_tree(tree) { m_tree.push_parent(id); }
    ~AccessParent() { m_tree.pop_parent(); }
    AccessParent(const AccessParent&) = delete;
    AccessParent& operator=(const AccessParent&) = delete;

private:
    AccessTree& m_tree;
};

}  // namespace window
