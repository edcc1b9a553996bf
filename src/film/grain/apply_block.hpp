#pragma once
// The block kernel behind film::grain::apply: the per-pixel grain formulas on
// blocks of 4, 8 or 16 pixels (the widest vectors the processor has; the same
// values at every width) held as structure of arrays, with branch-free logarithm,
// exponential and cube root in place of the library's, and per-call tables
// with linear interpolation for what depends on one value only (the tonal
// weight, response and black grain by output lightness; the fast field's
// share, the grain in stops and the curve's mean shift by layer exposure).
// It agrees with the plain per-pixel form (apply_reference) within 1e-5 per
// channel. Every pixel runs the same instructions wherever it sits (the last
// partial block is padded), and the rare exact fallbacks (exposures near or
// past the look's table top) are chosen per pixel, so no value depends on how
// the pixels are split.
#include <cstddef>
#include <cstdint>

#include "film/chain/chain.hpp"
#include "film/grain/apply.hpp"
#include "film/profile.hpp"

namespace film::grain::block {

// Pixels [p0, p1) of the output; `slow` and `fast` are the three plane
// pointers of each field (one plane repeated for a single-plane field),
// already offset to the first output pixel. `fast` is read only when
// `has_fast`; `exposure` only for a film. The colour comes from `colour`, or
// from `out` itself when it is null.
struct Inputs {
    const float* slow[3];
    const float* fast[3];
    const float* exposure;
    float* out;
    bool has_fast;
    const float* colour = nullptr;
};

// Everything the kernel reads, made once per call.
struct Tables;

// The vector width the kernel runs at. Both give the same values.
enum class Lanes : std::uint8_t {
    best,   // sixteen lanes with AVX-512, eight with AVX2, else four
    eight,  // eight lanes where the processor has AVX2, else four
    four,   // four lanes (SSE2), as on any x86-64
};

class Kernel {
public:
    Kernel(const GrainPlan& plan, const ResponsePoints& response, float rms, const Profile& profile,
           const chain::Look& look);
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    void run(const Inputs& in, std::size_t p0, std::size_t p1, Lanes lanes = Lanes::best) const;

private:
    Tables* t_;
};

}  // namespace film::grain::block
