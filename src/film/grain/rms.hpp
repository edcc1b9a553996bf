#pragma once
// The exact variance of a grain layer, predicted from its one-dimensional
// filters without drawing any noise.
//
// A list of terms stands for the 2-D filter Σ weight × (taps ⊗ taps); unit
// white noise through it has variance Σ_j Σ_k c_j c_k ⟨h_j, h_k⟩².
#include <vector>

#include "film/grain/layer.hpp"
#include "film/grain/noise.hpp"

namespace film::grain::rms {

struct Term {
    double weight = 1.0;
    std::vector<double> taps;
};
using Terms = std::vector<Term>;

// Full convolution: length a + b − 1, out[i + j] += a[i] × b[j].
std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b);

// Each term's taps convolved with `k`, weights kept.
Terms through(const Terms& terms, const noise::Kernel& k);

// Each weight times `factor`.
Terms scaled(const Terms& terms, double factor);

// Σ_j Σ_k c_j c_k ⟨h_j, h_k⟩², the tap lists laid centre on centre.
double variance(const Terms& terms);

// Expected variance of every pixel of LayerPlan::run's output, for an area far
// from its edges (the edge repetition of the sharpening and optics is
// ignored). 0 for a layer without octaves.
double layer_variance(const plan::LayerPlan& layer);

}  // namespace film::grain::rms
