#pragma once
// The widest vectors the film kernels use on this processor. Every kernel
// gives the same bits at every width, so this is a matter of speed alone.
#include <string_view>

namespace film::vectors {

// How the width is chosen: KAVRIK_VECTOR_WIDTH set to "256" or "512", or
// measured (anything else, or unset).
enum class Setting { Narrow, Wide, Measure };
Setting setting_of(std::string_view value);

// Whether 512-bit code measured at t512 seconds against t256 for the same
// work is worth taking: unless it is slower by more than the measurement's
// noise (some processors lower their clocks under 512-bit load, or run it
// through 256-bit units).
bool wide_pays(double t256, double t512);

// Whether the kernels take their 512-bit forms where the processor has
// them. Decided once a process: by the setting, else by timing a blur loop
// in both widths on this processor (a few milliseconds).
bool wide();

// The width in bits the kernels run at here: 512 or 256, or 128 for the
// baseline kernels of a processor without AVX2. For reports.
int bits();

// Starts that decision on a thread of its own, so that the first kernel
// finds it made: for a render that has milliseconds of reading ahead.
void decide_ahead();

}  // namespace film::vectors
