/*
 * Runs the grain kernel at several lane widths on the same pixels and demands identical bits from
 * each. For a stock and shadow setting it builds the look, the response points, the grain fields
 * and a plan, in that order, since the kernel is made from all of them. The four-lane result is
 * the reference for the others.
 */
#include "film/grain/apply_block.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "film/chain/cache.hpp"
#include "film/grain/apply.hpp"
#include "film/grain/grain.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"
#include "film/grain/sweep_rows.hpp"

namespace grain = film::grain;
namespace params = film::params;
using film::stock::Stock;

// The sixteen- and eight-lane builds (where the processor has them) and the
// four-lane build every x86-64 runs must agree bit for bit, odd inputs and
// partial blocks too, with the film's own tonal response and with another.
TEST(GrainApplyBlock, EveryWidthGivesTheSameValues) {
    // 111 values leave 3 over in blocks of four, 7 in blocks of eight and 15 in blocks of sixteen.
    const std::size_t w = 37, h = 3, n = w * h;  // not a multiple of any width
    auto [in, ex] = grain_rows::sweep(n);
    film::View view;
    view.size = 400;
    view.full = 3000;
    view.seed = 5;
    for (Stock s : {Stock::Portra400, Stock::Velvia50, Stock::TriX400, Stock::None})
    for (int shadows : {50, 70}) {
        params::FilmParams p = params::FilmParams::defaults_for(s);
        p.amount = 80;
        p.shadows = shadows;
        const film::Profile& prof = film::profile(s);
        const auto look = film::chain::cache::look(p);
        const grain::ResponsePoints points = grain::response_points(*look);
        grain::GrainCache cache;
        // Has to run before the kernel is made, because the slow and fast fields are read from the
        // cache below.
        cache.prepare(w, h, prof, p, view);
        for (float fusion : {0.4f, 1.0f}) {
            grain::GrainPlan plan = *grain::apply_plan(prof, *look, p);
            // Set on the plan before the kernel is built from it, so each fusion gets its own
            // kernel.
            plan.fusion = fusion;
            const grain::block::Kernel kernel(plan, points, cache.slow->rms, prof, *look);
            // clang 14 captures no structured binding: the rows by name.
            auto run = [&, &in = in, &ex = ex](grain::block::Lanes lanes) {
                // The kernel works in place on out, so each run starts from a fresh copy of the
                // input.
                std::vector<float> out = in;
                grain::block::Inputs inputs{};
                // A single-plane field serves every channel.
                auto plane = [](const grain::GrainFields& f, std::size_t c) {
                    return f.planes[std::min(c, f.planes.size() - 1)].data();
                };
                for (std::size_t c = 0; c < 3; ++c) {
                    inputs.slow[c] = plane(*cache.slow, c);
                    // Without film the fast field is not touched; the slow plane fills the pointer
                    // and has_fast is false.
                    inputs.fast[c] = prof.is_film ? plane(*cache.fast, c) : inputs.slow[c];
                }
                // Exposures are handed over only when the plan works in film; otherwise the
                // pointer is null.
                inputs.exposure = plan.in_film ? ex.data() : nullptr;
                inputs.out = out.data();
                inputs.has_fast = prof.is_film;
                kernel.run(inputs, 0, n, lanes);
                return out;
            };
            const std::vector<float> four = run(grain::block::Lanes::four);
            for (grain::block::Lanes lanes : {grain::block::Lanes::eight, grain::block::Lanes::best}) {
                const std::vector<float> wide = run(lanes);
                // Stops on unequal lengths, since the loop indexes both vectors by the size of
                // one.
                ASSERT_EQ(four.size(), wide.size());
                for (std::size_t i = 0; i < four.size(); ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(four[i]), std::bit_cast<std::uint32_t>(wide[i]))
                        << film::stock::slug(s) << " shadows " << shadows << " fusion " << fusion << " lanes "
                        << int(lanes) << " value " << i << ": " << four[i] << " vs " << wide[i];
            }
        }
    }
}
