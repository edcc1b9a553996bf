#pragma once
// Row-parallel loop shared by the grain passes: bands of rows big enough that
// no task handles fewer than ~32k pixels. Every pass writes rows that depend
// only on their own coordinates, so the split never changes a value.
#include <algorithm>
#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace film::grain::parallel {

// Calls fn(first_row, end_row) over [0, height) in parallel.
template <class Fn>
void rows(std::size_t height, std::size_t width, Fn&& fn) {
    if (height == 0) return;
    const std::size_t grain = std::max<std::size_t>(1, 32768 / std::max<std::size_t>(width, 1));
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, height, grain),
                      [&](const tbb::blocked_range<std::size_t>& r) { fn(r.begin(), r.end()); });
}

}  // namespace film::grain::parallel
