/*
 * Blurs two real planes with one kernel by multiplying spectra instead of summing over taps.
 * convolve_two pads the planes and the kernel onto equal grids and takes both through forward. It
 * multiplies the spectra, undoes the two passes in the opposite order and finally applies the
 * scale that FFTW leaves out. Column passes are row passes on a transposed grid, so the row length
 * and row count swap between steps. Plans come from one store shared by the whole process and
 * guarded by a mutex.
 */
#include "film/halation/fft.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

namespace film::halation::fft {

namespace {

// FFTW's planner is not thread-safe; plans, once made, may be executed from
// any thread with fftw_execute_dft on buffers of the planning alignment.
std::mutex g_plan_mutex;
// Touch the store only while holding g_plan_mutex. Plans put here are not destroyed, so a pointer
// handed out stays valid after the lock is released.
std::map<std::pair<std::size_t, int>, fftw_plan>& plan_store() {
    static std::map<std::pair<std::size_t, int>, fftw_plan> store;
    return store;
}

// An fftw_malloc'd row, so execution matches the alignment plans were made with.
struct AlignedRow {
    fftw_complex* data = nullptr;
    std::size_t length = 0;
    AlignedRow() = default;
    AlignedRow(const AlignedRow&) = delete;
    AlignedRow& operator=(const AlignedRow&) = delete;
    ~AlignedRow() { fftw_free(data); }
    // Grows but never shrinks, and drops the old contents when it grows. If allocation fails, data
    // is null and length is 0, so the destructor still works and a later call tries again.
    fftw_complex* at_least(std::size_t n) {
        if (length < n) {
            fftw_free(data);
            data = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
            if (data == nullptr) {
                length = 0;
                throw std::bad_alloc();
            }
            length = n;
        }
        return data;
    }
};

constexpr std::size_t TRANSPOSE_BLOCK = 32;

template <class Fn>
void each_row(std::size_t rows, Fn&& fn) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows, 8), [&](const auto& range) {
        for (std::size_t y = range.begin(); y != range.end(); ++y) fn(y);
    });
}

}  // namespace

void* Planner::plan(std::size_t length, Direction direction) {
    const int sign = direction == Direction::Forward ? FFTW_FORWARD : FFTW_BACKWARD;
    // The lock covers lookup, planning and insertion together, so two threads asking for the same
    // new length cannot both plan it.
    std::lock_guard lock(g_plan_mutex);
    auto& store = plan_store();
    auto key = std::make_pair(length, sign);
    if (auto it = store.find(key); it != store.end()) return it->second;
    auto* buffer = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * std::max<std::size_t>(length, 1)));
    if (buffer == nullptr) throw std::bad_alloc();
    // Input and output are the same buffer, so the plan is valid only for in-place execution.
    // FFTW_ESTIMATE chooses without timing trials, and the buffer can go at once because execution
    // supplies its own.
    fftw_plan made = fftw_plan_dft_1d(static_cast<int>(length), buffer, buffer, sign, FFTW_ESTIMATE);
    fftw_free(buffer);
    store.emplace(key, made);
    return made;
}

std::size_t good_length(std::size_t n) {
    std::size_t m = std::max<std::size_t>(n, 1);
    for (;; ++m) {
        std::size_t v = m;
        // Dividing out 2, 3 and 5 leaves 1 only for a usable length. For n = 13, 13 stays 13, 14
        // leaves 7 and 15 leaves 1, so 15 is returned.
        for (std::size_t p : {2u, 3u, 5u}) {
            while (v % p == 0) v /= p;
        }
        if (v == 1) return m;
    }
}

void rows(Grid& data, std::size_t row_len, std::size_t rows, Direction direction, Planner& planner) {
    if (row_len == 0 || rows == 0) return;
    auto plan = static_cast<fftw_plan>(planner.plan(row_len, direction));
    tbb::enumerable_thread_specific<AlignedRow> scratch;
    const std::size_t grain = std::max<std::size_t>(1, 16384 / row_len);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows, grain), [&](const auto& range) {
        // A std::vector does not promise FFTW's alignment, so each row is copied into the thread's
        // aligned row, transformed there and copied back.
        fftw_complex* row = scratch.local().at_least(row_len);
        for (std::size_t y = range.begin(); y != range.end(); ++y) {
            Complex* line = data.data() + y * row_len;
            std::memcpy(row, line, sizeof(fftw_complex) * row_len);
            fftw_execute_dft(plan, row, row);
            std::memcpy(static_cast<void*>(line), row, sizeof(fftw_complex) * row_len);
        }
    });
}

Grid transpose(const Grid& data, std::size_t row_len, std::size_t rows) {
    Grid out(data.size());
    // Each task owns a band of source rows, which become separate columns of the output, so no two
    // tasks write the same element. Small tiles keep both access patterns within cache.
    const std::size_t blocks = (rows + TRANSPOSE_BLOCK - 1) / TRANSPOSE_BLOCK;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks), [&](const auto& range) {
        for (std::size_t b = range.begin(); b != range.end(); ++b) {
            const std::size_t y0 = b * TRANSPOSE_BLOCK;
            const std::size_t y1 = std::min(y0 + TRANSPOSE_BLOCK, rows);
            for (std::size_t x0 = 0; x0 < row_len; x0 += TRANSPOSE_BLOCK) {
                const std::size_t x1 = std::min(x0 + TRANSPOSE_BLOCK, row_len);
                for (std::size_t y = y0; y < y1; ++y) {
                    for (std::size_t x = x0; x < x1; ++x) out[x * rows + y] = data[y * row_len + x];
                }
            }
        }
    });
    return out;
}

Grid forward(Grid& grid, std::size_t row_len, std::size_t rows_count, Planner& planner) {
    rows(grid, row_len, rows_count, Direction::Forward, planner);
    Grid spectrum = transpose(grid, row_len, rows_count);
    // The grid now has row_len rows of rows_count values, hence the swapped arguments. It is not
    // transposed back, so anything multiplied with this spectrum must share its layout.
    rows(spectrum, rows_count, row_len, Direction::Forward, planner);
    return spectrum;
}

void convolve_pair(Grid& a, const Grid& b) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, a.size(), 16384), [&](const auto& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) a[i] *= b[i];
    });
}

void inverse(Grid& data, std::size_t row_len, std::size_t rows_count) {
    // A forward and an unscaled inverse pass over both axes multiply each value by the cell count:
    // a 4 × 8 grid comes back 32 times too large.
    const double scale = 1.0 / (static_cast<double>(row_len) * static_cast<double>(rows_count));
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, data.size(), 16384), [&](const auto& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) data[i] *= scale;
    });
}

void convolve_two(std::vector<double>& a, std::vector<double>& b, std::size_t w, std::size_t h,
                  const std::vector<double>& taps, std::size_t r) {
    // With w = 100 and r = 20 the length is 120. Spill to the right ends at column 119, and spill
    // to the left wraps to columns 100 to 119, so columns 0 to 99 stay correct.
    const std::size_t nw = good_length(std::max<std::size_t>(w + r, 1));
    const std::size_t nh = good_length(std::max<std::size_t>(h + r, 1));
    Planner planner;

    Grid g(nw * nh);
    each_row(h, [&](std::size_t y) {
        // The kernel is real, so the two parts do not mix. Cells not written here keep the zero
        // they were created with and form the dark padding.
        for (std::size_t x = 0; x < w; ++x) g[y * nw + x] = Complex(a[y * w + x], b[y * w + x]);
    });
    Grid k(nw * nh);
    const std::size_t side = 2 * r + 1;
    // Taps that wrap onto one cell (a kernel wider than the grid) add up in
    // tap order; rows of the grid are filled in parallel, each by one task.
    each_row(nh, [&](std::size_t gy) {
        for (std::size_t ky = 0; ky < side; ++ky) {
            // Puts the centre tap on cell 0, so the result is not shifted. With r = 2 and nh = 5,
            // ky = 0 goes to row 3 and ky = 2 to row 0. Reducing r first keeps the unsigned
            // subtraction from going below zero.
            if ((nh - r % nh + ky) % nh != gy) continue;
            for (std::size_t kx = 0; kx < side; ++kx) {
                const std::size_t gx = (nw - r % nw + kx) % nw;
                k[gy * nw + gx] += taps[ky * side + kx];
            }
        }
    });

    Grid gs = forward(g, nw, nh, planner);
    Grid ks = forward(k, nw, nh, planner);
    // Assigning an empty grid frees the memory before the next large buffer is needed.
    k = Grid();
    convolve_pair(gs, ks);
    ks = Grid();
    // The spectrum is still transposed, so this pass undoes the columns. Only after the transpose
    // can the rows be undone.
    rows(gs, nh, nw, Direction::Inverse, planner);
    g = transpose(gs, nh, nw);
    gs = Grid();
    rows(g, nw, nh, Direction::Inverse, planner);
    inverse(g, nw, nh);

    each_row(h, [&](std::size_t y) {
        for (std::size_t x = 0; x < w; ++x) {
            a[y * w + x] = g[y * nw + x].real();
            b[y * w + x] = g[y * nw + x].imag();
        }
    });
}

}  // namespace film::halation::fft
