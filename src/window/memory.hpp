#pragma once
// The interface's temporary memory: values kept between frames under an id
// (widget state that outlives a frame but not the run), and the id of the
// widget that holds the keyboard focus. Nothing here is saved. UI thread
// only.
//
// The focus lives from frame to frame on its own terms: a widget that can
// hold it says so each time it is drawn (interested); the focus is dropped
// at the end of a frame in which its widget was not drawn, or in which a
// pointer press landed on no widget that took the focus. While focused, a
// widget may keep the arrow keys for itself (the focus lock): other
// readers of the arrows then leave them alone.
//
//   auto id = window::id_of("section", key);
//   bool& open = ctx.memory().get_or_insert(id, true);
#include <any>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace window {

using Id = std::uint64_t;

// Stable ids from texts: the same text (and salt) gives the same id in every
// run.
Id id_of(std::string_view text);
Id id_of(Id parent, std::string_view salt);
Id id_of(std::string_view text, std::string_view salt);

class Memory {
public:
    // The value under `id` when it holds a T, else null.
    template <class T>
    T* get(Id id) {
        auto it = m_values.find(id);
        return it == m_values.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // The value under `id`, made from `initial` when absent or of another type.
    template <class T>
    T& get_or_insert(Id id, T initial) {
        if (T* v = get<T>(id)) return *v;
        return *std::any_cast<T>(&(m_values[id] = std::move(initial)));
    }
    template <class T>
    void insert(Id id, T value) {
        m_values[id] = std::move(value);
    }
    // The value under `id`, removed from memory.
    template <class T>
    std::optional<T> take(Id id) {
        auto it = m_values.find(id);
        if (it == m_values.end()) return std::nullopt;
        std::optional<T> out;
        if (T* v = std::any_cast<T>(&it->second)) out = std::move(*v);
        m_values.erase(it);
        return out;
    }
    void remove(Id id) { m_values.erase(id); }
    bool contains(Id id) const { return m_values.contains(id); }

    // Keyboard focus.
    std::optional<Id> focused() const { return m_focus; }
    bool has_focus(Id id) const { return m_focus == id; }
    void request_focus(Id id) {
        if (m_focus != id) m_lock_arrows = false;
        m_focus = id;
        m_focus_given = true;
    }
    // Gives the focus up when `id` holds it.
    void surrender_focus(Id id) {
        if (m_focus == id) clear_focus();
    }
    void clear_focus() {
        m_focus.reset();
        m_lock_arrows = false;
    }
    // A widget that can hold the focus was drawn this frame.
    void interested_in_focus(Id id) {
        if (m_focus == id) m_focus_seen = true;
    }
    // The focused widget `id` keeps the four arrow keys while it has the
    // focus (Tab and Escape are never kept).
    void lock_arrows(Id id) {
        if (m_focus == id) m_lock_arrows = true;
    }
    // The focused widget keeps the arrow keys: others leave them.
    bool arrows_locked() const { return m_focus && m_lock_arrows; }

    // Shell side, around each frame's logic and drawing. `pointer_pressed`:
    // a pointer button went down in the frame.
    void begin_frame() {
        m_focus_seen = false;
        m_focus_given = false;
    }
    void end_frame(bool pointer_pressed) {
        if (m_focus && (!m_focus_seen && !m_focus_given)) clear_focus();
        else if (pointer_pressed && !m_focus_given) clear_focus();
    }

private:
    std::unordered_map<Id, std::any> m_values;
    std::optional<Id> m_focus;
    bool m_lock_arrows = false;  // the focused widget keeps the arrows
    bool m_focus_seen = false;   // its widget was drawn this frame
    bool m_focus_given = false;  // a widget took the focus this frame
};

}  // namespace window
