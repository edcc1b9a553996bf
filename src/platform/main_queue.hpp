#pragma once
// Closures for the main (UI) thread, run between events: another thread
// posts without waiting, the window's event loop drains the queue after
// each wait. The loop registers a waker (an empty window-system event) so a
// post reaches an idle window at once.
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

}  // namespace platform::main_queue
