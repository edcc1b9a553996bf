#pragma once
// Closures for the main (UI) thread, run between events: another thread
// posts without waiting, the window's event loop drains the queue after
// each wait. The loop registers a waker (an empty window-system event) so a
// post reaches an idle window at once.
//
// Beside the queue, one poll: work the loop repeats between events while it
// is set (the desktop's dialogs, whose own connection to the display never
// wakes the loop's wait), waiting at most POLL_PERIOD meanwhile. And one
// turn: what the loop does between two waits, for a platform call that
// holds the main thread in a loop of its own (GTK runs some questions of
// its file chooser, "replace this file?", as modal loops) to keep the
// window drawing and answering meanwhile.
#include <chrono>
#include <functional>

namespace platform::main_queue {

// Queues `work` for the main thread and wakes the loop. Any thread; never
// blocks on the main thread. Without a loop the closures wait in the queue.
void post(std::function<void()> work);

// Runs every closure queued so far, in the order posted. Main thread only.
void drain();

// The loop's wake call (none: posts only queue). Set by the loop at its
// start and cleared at its end.
void set_waker(std::function<void()> wake);

inline constexpr std::chrono::milliseconds POLL_PERIOD{15};

// Sets the poll (empty: none) and wakes the loop. Main thread only; the
// poll may clear itself.
void set_poll(std::function<void()> poll);
// Whether a poll is set.
bool polling();
// Runs the poll once when one is set. Main thread only.
void poll();

// Sets the loop's turn (empty: none); the loop sets it at its start and
// clears it at its end.
void set_turn(std::function<void()> turn);
// One turn of the loop, when one is set: its events, the queue, a frame
// when due (never the poll, which is what holds the thread). Main thread
// only, from inside a loop other than the window's.
void turn();

}  // namespace platform::main_queue
