#include "resize_gate/resize_gate.hpp"

#include "surface_lock/surface_lock.hpp"

namespace resize_gate {

Turn take_turn() {
    for (;;) {
        {
            std::unique_lock gate(GATE.mutex);
            GATE.changed.wait(gate, [] { return !GATE.resizing; });
        }
        Turn turn(TURN);
        {
            std::lock_guard gate(GATE.mutex);
            if (!GATE.resizing) return turn;
        }
        // A resize began between the two looks: let it go first.
    }
}

void Observer::live_resize_starts() {
    // A render in progress needs the surface lock for its submissions.
    const surface_lock::Suspended off = surface_lock::suspended();
    std::lock_guard turn(TURN);
    std::lock_guard gate(GATE.mutex);
    GATE.resizing = true;
}

void Observer::live_resize_ends() {
    {
        std::lock_guard gate(GATE.mutex);
        GATE.resizing = false;
    }
    GATE.changed.notify_all();
}

}  // namespace resize_gate
