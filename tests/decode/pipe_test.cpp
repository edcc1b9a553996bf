// A pipe named like a photo (met in a folder a moment after it was a file,
// or given by its own path) is refused at once by every reader, with the
// text any unreadable photo gets, instead of blocking it for good.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/decode.hpp"
#include "decode/heif.hpp"
#include "decode/profile.hpp"
#include "decode/shrink.hpp"
#include "metadata/metadata.hpp"
#include "support/sandbox.hpp"
#include "support/stuck_pipe.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Pipe, EveryPhotoReaderRefusesItAtOnce) {
    const fs::path dir = testing_support::fresh_dir("pipe");
    for (const char* name : {"a.jpg", "a.png", "a.tif", "a.heic"}) {
        SCOPED_TRACE(name);
        const fs::path pipe = dir / name;
        ASSERT_TRUE(testing_support::make_stuck_pipe(pipe));
        const bool heif = decode::heif::is_heif(pipe);
        struct Read {
            const char* what;
            std::function<void()> run;
        };
        const std::vector<Read> reads = {
            {"load", [&] {
                 auto r = decode::load(pipe);
                 ASSERT_FALSE(r);
                 if (!heif) {
                     EXPECT_EQ(r.error(), "not a regular file");
                 }
             }},
            {"load_banded", [&] { EXPECT_FALSE(decode::load_banded(pipe)); }},
            {"load_arriving", [&] { EXPECT_FALSE(decode::load_arriving(pipe)); }},
            {"load_reduced", [&] { EXPECT_FALSE(decode::load_reduced(pipe, 256)); }},
            {"load_downscaled", [&] { EXPECT_FALSE(decode::shrink::load_downscaled(pipe, {64})); }},
            {"pixel_count", [&] { EXPECT_FALSE(decode::pixel_count(pipe)); }},
            {"icc_profile", [&] { EXPECT_FALSE(decode::icc_profile(pipe)); }},
            {"TIFF profile tag", [&] { EXPECT_FALSE(decode::tiff_icc_profile(pipe)); }},
            {"associated_alpha", [&] { EXPECT_FALSE(decode::associated_alpha(pipe)); }},
            {"metadata", [&] { EXPECT_FALSE(metadata::read_exif(pipe)); }},
            {"camera line", [&] { EXPECT_FALSE(metadata::shot_info(pipe)); }},
        };
        for (const Read& read : reads)
            EXPECT_TRUE(testing_support::returns_within(pipe, 20s, read.run)) << read.what << " waited on the pipe";
    }
}

}  // namespace
