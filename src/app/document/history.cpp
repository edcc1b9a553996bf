/*
 * Keeps the latest snapshot of the session and hands it to the undoer, which decides what becomes
 * a step. Each frame follow() compares photos with that snapshot and replaces it only when one
 * really differs. Undo, redo and one_step change the session first and then take a fresh snapshot,
 * so the current state matches the photos again.
 */
#include "app/document/history.hpp"

#include <vector>

namespace app::history {

using session::Photo;
using session::undo::Entry;

namespace {

enum class Look {
    Changed,  // the photo differs from the current state
    Same,     // equal in every field, or pristine without an entry
    Kept,     // equal for undo, but its entry is out of date: stays dirty
};

Look compare(const Photo& photo, const Snapshot& current) {
    const Entry now = Entry::of(photo);
    const Entry* was = current.entry(photo.id);
    // The snapshot may hold no entry for a photo; that counts as equal as long as the photo is
    // still pristine.
    if (!was) return now.pristine() ? Look::Same : Look::Changed;
    if (!now.same_state(*was)) return Look::Changed;
    return now.same(*was) ? Look::Same : Look::Kept;
}

}  // namespace

History::History(Session& session, UndoerSettings settings) : m_undoer(settings), m_current(session.snapshot()) {}

void History::take(Session& session) {
    m_current = session.snapshot();
    ++m_token;
}

void History::follow(Session& session, double now) {
    bool changed = false;
    // The dirty set counts from the tracker's last snapshot, so it can stand for the changes since
    // m_current only when both have the same blocks. Otherwise every photo is compared.
    const bool based = session.tracker.last && session.tracker.last->blocks == m_current.blocks;
    if (based) {
        // A copy, because the loop erases from the set it would be walking.
        const std::vector<PhotoId> dirty(session.tracker.dirty.begin(), session.tracker.dirty.end());
        for (PhotoId id : dirty) {
            const Photo* photo = session.find(id);
            if (!photo) {
                // A photo gone from the session leaves the set and does not by itself make a new
                // state.
                session.tracker.dirty.erase(id);
                continue;
            }
            const Look look = compare(*photo, m_current);
            if (look == Look::Changed) {
                changed = true;
                break;
            }
            if (look == Look::Same) session.tracker.dirty.erase(id);
        }
    } else {
        for (const Photo& photo : session.photos)
            if (compare(photo, m_current) == Look::Changed) {
                changed = true;
                break;
            }
    }
    if (changed) take(session);
    // Fed on unchanged frames too, since the undoer needs the passing time to see that the photos
    // are stable.
    m_undoer.feed(now, m_current);
}

bool History::undo(Session& session) {
    auto state = m_undoer.undo(m_current);
    if (!state) return false;
    go_back_to(session, *state);
    return true;
}

bool History::redo(Session& session) {
    auto state = m_undoer.redo(m_current);
    if (!state) return false;
    go_back_to(session, *state);
    return true;
}

void History::go_back_to(Session& session, const Snapshot& state) {
    session.restore(state);
    take(session);
}

void History::one_step(Session& session, std::span<const std::pair<PhotoId, film::params::FilmParams>> edits,
                       const std::optional<std::filesystem::path>& style, double now) {
    // Closes whatever was still pending, so earlier edits do not merge into this step.
    m_undoer.add_step(session.snapshot());
    for (const auto& [id, params] : edits) {
        if (Photo* photo = session.photo_mut(id)) {
            photo->params = params;
            if (style) photo->style = *style;
        }
    }
    take(session);
    m_undoer.feed(now, m_current);
    // Ends the step at once instead of waiting for the photos to be stable.
    m_undoer.add_step(m_current);
}

}  // namespace app::history
