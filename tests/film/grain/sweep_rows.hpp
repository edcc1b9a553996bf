#pragma once
// Rows for the grain application tests: output values from 0 to 1.3 and
// exposures from 1e-7 to ~3000 (past the top of the look's table) in a
// scrambled sweep, with NaN, infinity, negative, zero, white and huge values
// planted at both ends.
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <vector>

namespace grain_rows {

struct Sweep {
    std::vector<float> in;  // rendered output, interleaved RGB
    std::vector<float> ex;  // exposures, interleaved RGB
};

inline Sweep sweep(std::size_t n) {
    Sweep s{std::vector<float>(3 * n), std::vector<float>(3 * n)};
    for (std::size_t p = 0; p < n; ++p)
        for (std::size_t c = 0; c < 3; ++c) {
            const float t = float((p * 7 + c * 31) % n) / float(n);
            s.in[3 * p + c] = 1.3f * t * t;
            s.ex[3 * p + c] = 1e-7f * std::pow(3e10f, float((p * 13 + c * 5) % n) / float(n));
        }
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f,
                         0.0f, 1.0f, 1e30f};
    for (std::size_t k = 0; k < std::size(odd); ++k) {
        s.in[3 * k] = odd[k];
        s.ex[3 * (n - 1 - k) + 1] = odd[k];
    }
    return s;
}

}  // namespace grain_rows
