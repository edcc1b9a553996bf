#pragma once
// The recipe of one grain field, built from its key: one or three noise
// layers and the matrix that mixes them into red, green and blue.
#include <cstdint>
#include <optional>
#include <vector>

#include "film/grain/grain.hpp"
#include "film/grain/lattice.hpp"
#include "film/grain/layer.hpp"
#include "film/grain/mix.hpp"

namespace film::grain::plan {

struct FieldPlan {
    std::vector<LayerPlan> layers;    // one or three
    std::optional<mix::Mix3> mix;     // none: the single layer serves every channel
    lattice::Lattice lattice;         // of the view
    std::uint64_t x = 0, y = 0;       // the area, from the key
    std::uint64_t width = 0, height = 0;

    static FieldPlan new_(const FieldKey& key);
    // Expected RMS of the single plane, or of the green plane of a mixed plan.
    float rms() const;
};

// One layer's recipe for grain of `size_um` micrometres with `seed`, plus an
// extra blur of `extra_px` pixels in every octave.
LayerPlan layer_plan(const FieldKey& key, std::uint32_t seed, float size_um, float extra_px);

}  // namespace film::grain::plan
