#pragma once
// The undo history over whole states of the session. It records no commands:
// it looks at the session once a frame and feeds the undoer (document/undoer.hpp:
// at most 100 states, a step once the photos have been stable for 1.0 s, a
// run of changes cut into steps every 30 s), so a slider drag or a burst of
// typing becomes one step. An agent edit goes through one_step and is always
// exactly one step. Undo and redo put a state back with Session::restore.
//
// UI thread only. The state token changes whenever `current` is replaced;
// the session saver watches it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "app/document/session/session.hpp"
#include "app/document/session/undo.hpp"
#include "app/document/undoer.hpp"

namespace app::history {

using session::PhotoId;
using session::Session;
using session::undo::Snapshot;

class History {
public:
    // Starts from a snapshot of the session just opened; the first follow()
    // feeds it as the first undo state.
    explicit History(Session& session, UndoerSettings settings = {});

    // Every frame: takes a snapshot when a changed photo differs from the
    // current state, then feeds the undoer at `now` (seconds).
    void follow(Session& session, double now);

    // One step back or forward; false when there is nothing to undo or redo.
    bool undo(Session& session);
    bool redo(Session& session);

    // Restores `state` into the session and takes the result as current.
    void go_back_to(Session& session, const Snapshot& state);

    // Writes every (photo, settings) pair (and the style, when given) as one
    // undo step, recorded at `now`, with the state before as its own step.
    void one_step(Session& session, std::span<const std::pair<PhotoId, film::params::FilmParams>> edits,
                  const std::optional<std::filesystem::path>& style, double now);

    const Snapshot& current() const { return m_current; }
    std::uint64_t state_token() const { return m_token; }
    const Undoer<Snapshot>& undoer() const { return m_undoer; }

private:
    void take(Session& session);

    Undoer<Snapshot> m_undoer;
    Snapshot m_current;
    std::uint64_t m_token = 0;
};

}  // namespace app::history
