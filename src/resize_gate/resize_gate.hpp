#pragma once
// The live-resize gate: render threads take a turn for each whole render, and
// no turn starts while the user drags a window's edge; the start of a resize
// waits for the render in progress to end.
//
// Lock order: a render thread takes its turn (TURN) outside and the surface
// lock inside, around each queue submission; the main thread gives the
// surface lock up before it waits for TURN at the start of a resize, so the
// two never wait for each other. GATE is always taken last and held only
// while `resizing` is read or written.
#include <condition_variable>
#include <mutex>

namespace resize_gate {

// Whether a live resize runs, under its own mutex.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;  // woken (all waiters) when a resize ends
    bool resizing = false;
};

inline Gate GATE;
// Held by the one thread allowed to render.
inline std::mutex TURN;

// The turn of a render thread; releasing it (destruction) ends the turn.
using Turn = std::unique_lock<std::mutex>;

// Waits until no live resize runs and returns with TURN held.
[[nodiscard]] Turn take_turn();

// What the window shell calls when a live resize of any window starts and
// ends (on the main thread, inside an event handled under the surface lock).
struct Observer {
    // Gives up the surface lock, waits for the render in progress to end,
    // marks the resize and takes the surface lock back.
    static void live_resize_starts();
    // Clears the mark and wakes every thread waiting for a turn.
    static void live_resize_ends();
};

}  // namespace resize_gate
