#pragma once
// The undoer: a list of undo states (oldest first), a list of redo states,
// and at most one change in progress (the flux: when it began, when it last
// changed, its latest state). It is fed the document's state every frame and
// decides when a run of changes becomes a step. State needs == and copying.
//
// Rules (times in seconds; differences compared in single precision):
// 1. feed(t, s): with no undo state, s becomes the first step. When the
//    newest undo state equals s, the flux is dropped. Otherwise the redo
//    states are cleared, and: with no flux, one starts (began t, changed t,
//    latest s); with a flux whose latest state equals s, s becomes a step
//    once t − changed ≥ stable_time (1.0 s); with a flux whose latest state
//    differs, s becomes a step once t − began ≥ auto_save_interval (30.0 s),
//    else the flux's changed time becomes t and its latest state s.
// 2. add_step(s): s is appended unless the newest undo state equals it; the
//    oldest states go while more than max_undos (100) remain; the flux is
//    dropped. Redo states are kept.
// 3. undo(c): nothing with no undo state, or with one that equals c.
//    Otherwise the flux is dropped; the newest undo state moves to the redo
//    states when it equals c, else a copy of c is pushed there; the newest
//    remaining undo state is returned (nothing when none remains).
// 4. redo(c): when the newest undo state differs from c, the redo states are
//    cleared and nothing is returned. Otherwise the newest redo state moves
//    to the undo states and is returned; nothing without redo states.
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace app {

struct UndoerSettings {
    std::size_t max_undos = 100;       // undo states kept
    float stable_time = 1.0f;          // seconds without change before a step
    float auto_save_interval = 30.0f;  // seconds into a run of changes before a step
};

template <class State>
class Undoer {
public:
    explicit Undoer(UndoerSettings settings = {}) : m_settings(settings) {}

    void feed(double now, const State& state) {
        if (m_undos.empty()) {
            add_step(state);
            return;
        }
        if (m_undos.back() == state) {
            m_flux.reset();
            return;
        }
        m_redos.clear();
        if (!m_flux) {
            m_flux = Flux{now, now, state};
        } else if (m_flux->latest == state) {
            if (static_cast<float>(now - m_flux->changed) >= m_settings.stable_time) add_step(state);
        } else if (static_cast<float>(now - m_flux->began) >= m_settings.auto_save_interval) {
            add_step(state);
        } else {
            m_flux->changed = now;
            m_flux->latest = state;
        }
    }

    void add_step(const State& state) {
        if (m_undos.empty() || !(m_undos.back() == state)) m_undos.push_back(state);
        while (m_undos.size() > m_settings.max_undos) m_undos.pop_front();
        m_flux.reset();
    }

    std::optional<State> undo(const State& current) {
        if (m_undos.empty() || (m_undos.size() == 1 && m_undos.back() == current)) return std::nullopt;
        m_flux.reset();
        if (m_undos.back() == current) {
            m_redos.push_back(std::move(m_undos.back()));
            m_undos.pop_back();
        } else {
            m_redos.push_back(current);
        }
        if (m_undos.empty()) return std::nullopt;
        return m_undos.back();
    }

    std::optional<State> redo(const State& current) {
        if (!m_undos.empty() && !(m_undos.back() == current)) {
            m_redos.clear();
            return std::nullopt;
        }
        if (m_redos.empty()) return std::nullopt;
        m_undos.push_back(std::move(m_redos.back()));
        m_redos.pop_back();
        return m_undos.back();
    }

    std::size_t undo_count() const { return m_undos.size(); }
    std::size_t redo_count() const { return m_redos.size(); }
    bool in_flux() const { return m_flux.has_value(); }
    const UndoerSettings& settings() const { return m_settings; }

private:
    struct Flux {
        double began = 0.0;
        double changed = 0.0;
        State latest;
    };

    UndoerSettings m_settings;
    std::deque<State> m_undos;
    std::vector<State> m_redos;
    std::optional<Flux> m_flux;
};

}  // namespace app
