/*
 * Keeps a frame's nodes in a deque, with a map from id to position beside it: lookup by id needs
 * no scan, while listing follows the order of adding. Positions hold because nodes are only
 * appended until clear empties both.
 */
#include "window/access_tree.hpp"

#include <cassert>

namespace window {

AccessNode& AccessTree::add(Id id, Role role, const Rect& rect) {
    // A repeated id keeps its parent, its place in the order and the label and states already set.
    if (auto it = m_index.find(id); it != m_index.end()) {
        AccessNode& n = m_nodes[it->second];
        n.role = role;
        n.rect = rect;
        n.window = m_window;
        return n;
    }
    m_index.emplace(id, m_nodes.size());
    AccessNode& n = m_nodes.emplace_back();
    n.id = id;
    n.parent = parent();
    n.role = role;
    n.rect = rect;
    n.window = m_window;
    return n;
}

AccessNode* AccessTree::find(Id id) {
    auto it = m_index.find(id);
    return it == m_index.end() ? nullptr : &m_nodes[it->second];
}

const AccessNode* AccessTree::find(Id id) const {
    auto it = m_index.find(id);
    return it == m_index.end() ? nullptr : &m_nodes[it->second];
}

const AccessNode* AccessTree::find(Role role, std::string_view label) const {
    for (const AccessNode& n : m_nodes) {
        if (n.role == role && n.label == label) return &n;
    }
    return nullptr;
}

std::vector<const AccessNode*> AccessTree::children(Id parent) const {
    std::vector<const AccessNode*> out;
    for (const AccessNode& n : m_nodes) {
        if (n.parent == parent) out.push_back(&n);
    }
    return out;
}

void AccessTree::pop_parent() {
    assert(!m_parents.empty() && "an access parent closed that was never opened");
    // Under NDEBUG the assert is gone, and pop_back on an empty vector would be undefined.
    if (!m_parents.empty()) m_parents.pop_back();
}

void AccessTree::clear() {
    m_nodes.clear();
    m_index.clear();
    m_parents.clear();
    m_window.clear();
    m_windows.clear();
}

}  // namespace window
