#pragma once
// The frame's step that picks the photo to show and gets it the cheapest
// way: already in view, back from the second slot, taken from the
// read-ahead, or asked of the photo loader after making room for it.
namespace app {

struct State;

// Runs the step. It acts only when one photo is shown (fewer than two
// selected, `solo` set, or the loupe on) and the primary photo is listed
// without a problem text.
void show_photo(State& state, bool loupe_on);

}  // namespace app
