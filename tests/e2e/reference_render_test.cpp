// Every stock with grain and halation through kavrik --render into a 16-bit
// TIFF, against the renders kept in tests/data/reference (see its README):
// the same samples within 1/65535.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/image_probe.hpp"
#include "e2e/run_kavrik.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;

namespace {

// The order matters: the position in this list picks the input photo. A stock put in the middle
// would give those after it the other input, and their kept renders would no longer fit.
const char* const STOCKS[] = {"ravev",    "portra400",  "ektar100",   "kodachrome64", "trix400",
                              "hp5plus400", "acros100", "velvia50",   "pro400h",      "gold200",
                              "tmax400",  "vision250d", "orthoplus80", "doublex5222", "cinestill800t"};

fs::path reference_dir() { return fs::path(KAVRIK_TEST_DATA) / "reference"; }

TEST(ReferenceRender, EveryStockGivesTheKeptSamples) {
    const auto dir = testing_support::fresh_dir("reference-render");
    for (std::size_t i = 0; i < std::size(STOCKS); ++i) {
        const std::string slug = STOCKS[i];
        // Even positions develop the JPEG and odd ones the TIFF, so both readers are covered:
        // ravev (0) takes strip.jpg, portra400 (1) strip.tif.
        const fs::path input = reference_dir() / (i % 2 == 0 ? "strip.jpg" : "strip.tif");
        const fs::path out = dir / (slug + ".tif");
        // The seed is fixed because the grain has to be the same as in the kept render.
        const auto run = e2e::kavrik(
            {"--render", input.string(), out.string(), slug, "halation=100", "grain_seed=7", "format=110"});
        ASSERT_EQ(run.status, 0) << slug << ": " << run.err;
        const auto kept = e2e::tiff_samples16(e2e::read_file(reference_dir() / (slug + ".tif")));
        const auto now = e2e::tiff_samples16(e2e::read_file(out));
        ASSERT_TRUE(kept.has_value()) << slug;
        ASSERT_TRUE(now.has_value()) << slug;
        // Must hold before the loop below, which indexes both lists by the length of the kept one.
        ASSERT_EQ(now->size(), kept->size()) << slug;
        int worst = 0;
        std::size_t at = 0;
        for (std::size_t k = 0; k < kept->size(); ++k) {
            const int d = std::abs(int((*now)[k]) - int((*kept)[k]));
            // Keeps the first sample with the largest difference. Samples run red, green, blue:
            // sample 7 is the green of pixel 2, counted from 0.
            if (d > worst) worst = d, at = k;
        }
        EXPECT_LE(worst, 1) << slug << ": " << worst << "/65535 at sample " << at;
    }
}

}  // namespace
