#pragma once
// Two-dimensional complex FFTs on row-major grids of complex f64, used to
// spread the halation source by the base's point-spread.
//
// Transforms are FFTW plans made once per length and direction and kept for
// the process (planning runs under one mutex, since the planner is not
// thread-safe); rows are executed in parallel, each worker on its own aligned
// scratch row. Inverse transforms do not scale; `inverse` does.
#include <complex>
#include <cstddef>
#include <vector>

namespace film::halation::fft {

using Complex = std::complex<double>;
using Grid = std::vector<Complex>;

enum class Direction : int {
    Forward,  // e^(−2πi jk / n)
    Inverse,  // e^(+2πi jk / n), unscaled
};

// Hands out the transforms of one field build; every plan comes from the
// process-wide store, so a second planner of the same length plans nothing.
class Planner {
public:
    // An opaque FFTW plan for in-place transforms of `length` values.
    void* plan(std::size_t length, Direction direction);
};

// The smallest integer at least max(n, 1) whose only prime factors are 2, 3, 5.
std::size_t good_length(std::size_t n);

// Every row of a rows × row_len grid transformed in place.
void rows(Grid& data, std::size_t row_len, std::size_t rows, Direction direction, Planner& planner);

// A new buffer with rows and columns exchanged: the rows × row_len grid
// becomes row_len rows of length rows.
Grid transpose(const Grid& data, std::size_t row_len, std::size_t rows);

// The 2-D forward transform of a rows × row_len grid, in transposed layout
// (row_len rows of length rows). `grid` is overwritten with the row pass.
Grid forward(Grid& grid, std::size_t row_len, std::size_t rows, Planner& planner);

// a[i] = a[i] · b[i] for every i (same length).
void convolve_pair(Grid& a, const Grid& b);

// Every value times 1 / (row_len · rows), after the two inverse passes.
void inverse(Grid& data, std::size_t row_len, std::size_t rows);

// Two planes (w × h, f64) convolved with one real kernel of (2r + 1)² taps by
// one complex transform (a in the real part, b in the imaginary part). The
// grid is padded to at least w + r by h + r, so nothing wraps round: cells
// outside the planes count as dark. Results are written back into a and b.
void convolve_two(std::vector<double>& a, std::vector<double>& b, std::size_t w, std::size_t h,
                  const std::vector<double>& taps, std::size_t r);

}  // namespace film::halation::fft
