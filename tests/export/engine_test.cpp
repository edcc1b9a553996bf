#include "export/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "decode/decode.hpp"
#include "export/writer.hpp"
#include "film/bands.hpp"
#include "film/params.hpp"

namespace {

decode::Banded photo(std::uint32_t w, std::uint32_t h) {
    decode::Pixels pixels;
    pixels.width = w;
    pixels.height = h;
    pixels.channels = decode::Channels::rgb;
    decode::SampleVec<std::uint8_t> samples(std::size_t(w) * h * 3);
    // Edges and gradients, so the film stages' blurs read their margin rows.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::size_t px = i / 3, x = px % w, y = px / w;
        samples[i] = std::uint8_t((x / 37 + y / 23) % 2 ? (x * 3 + y + i % 3 * 40) % 256 : (y * 5) % 200);
    }
    pixels.samples = std::move(samples);
    return decode::Banded::of(std::move(pixels), std::nullopt);
}

film::View view_of(std::uint32_t w, std::uint32_t h) {
    film::View view;
    view.size = std::max(w, h);
    view.full = view.size;
    view.seed = 9;
    return view;
}

export_::SampleMaker maker_for(export_::ExportFormat format) {
    export_::WriteSettings settings;
    settings.format = format;
    auto maker = export_::SampleMaker::for_file(settings, std::nullopt);
    EXPECT_TRUE(maker) << maker.error();
    return std::move(*maker);
}

// A photo whose samples the file's fit in is rendered over its own rows, band
// by band, each band's rows placed once no later band reads them: the same
// samples as a render into a buffer of its own, run by run or band by band. One that does not fit (16-bit
// samples) keeps its photo.
TEST(ExportStream, OverThePhotosOwnSamplesGivesTheSameSamples) {
    const std::uint32_t w = 6000, h = 700;  // three bands, each reading its neighbours' rows
    auto params = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
    params.grain_seed = film::params::GrainSeed::of_number(9);
    params.halation = 100;  // a first pass over every row for the halation source
    for (const auto format : {export_::ExportFormat::Jpeg, export_::ExportFormat::Tiff16}) {
        SCOPED_TRACE(format == export_::ExportFormat::Jpeg ? "8-bit" : "16-bit");
        const decode::Banded kept = photo(w, h);
        auto expected = export_::engine::stream_samples(export_::engine::rows_of(kept), params, view_of(w, h),
                                                        maker_for(format));
        ASSERT_TRUE(expected) << expected.error();

        decode::Banded own = photo(w, h);
        const std::uint8_t* own_samples = std::get<decode::SampleVec<std::uint8_t>>(own.pixels.samples).data();
        auto got = export_::engine::stream_samples(own, params, view_of(w, h), maker_for(format));
        ASSERT_TRUE(got) << got.error();
        ASSERT_EQ(got->size(), expected->size());
        EXPECT_TRUE(*got == *expected);
        // A caller that taps the pixels sees each once, as the render made
        // it, run by run from the render's threads, and gets the same samples
        // over the photo's own buffer as one that does not tap.
        decode::Banded tapped = photo(w, h);
        const std::uint8_t* tapped_samples =
            std::get<decode::SampleVec<std::uint8_t>>(tapped.pixels.samples).data();
        std::vector<float> seen_values(std::size_t(w) * h * 3, -7.0f);
        std::vector<std::atomic<int>> seen(std::size_t(w) * h);
        auto with_tap = export_::engine::stream_samples(tapped, params, view_of(w, h), maker_for(format),
                                                        [&](std::size_t p0, std::size_t p1, const float* values) {
                                                            std::copy(values, values + 3 * (p1 - p0),
                                                                      seen_values.begin() + std::ptrdiff_t(p0 * 3));
                                                            for (std::size_t p = p0; p < p1; ++p) seen[p]++;
                                                        });
        ASSERT_TRUE(with_tap) << with_tap.error();
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& n) { return n == 1; }));
        EXPECT_TRUE(*with_tap == *expected);
        EXPECT_EQ(with_tap->data() == tapped_samples, got->data() == own_samples);
        const auto whole = film::bands::render_bands(kept.linear(), params, view_of(w, h));
        ASSERT_TRUE(whole);
        EXPECT_TRUE(seen_values == *whole);
        const auto& left = std::get<decode::SampleVec<std::uint8_t>>(own.pixels.samples);
        if (format == export_::ExportFormat::Jpeg) {
            EXPECT_EQ(got->data(), own_samples) << "the photo's own buffer is the file's";
            EXPECT_TRUE(left.empty());
        } else {
            EXPECT_EQ(left.size(), std::size_t(w) * h * 3) << "a photo whose samples do not fit is kept";
        }
    }
}

// A flat strip, tapped for a preview as the agent's render does, never has
// its rows read across the whole width in its bands (only by the halation's
// pass before them): its samples go apart, its own stay as they were, each
// tile reads its own columns, and the tap sees every pixel once with the
// same samples as a render that does not tap.
TEST(ExportStream, ATappedFlatStripReadsItsTilesColumnsAlone) {
    const std::uint32_t w = 12000, h = 300;
    const decode::Banded kept = photo(w, h);
    const auto& original = std::get<decode::SampleVec<std::uint8_t>>(kept.pixels.samples);
    for (const float halation : {0.0f, 100.0f}) {
        SCOPED_TRACE(testing::Message() << "halation " << halation);
        auto params = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
        params.grain_seed = film::params::GrainSeed::of_number(9);
        params.halation = halation;
        ASSERT_EQ(film::bands::output_for(w, h, params, view_of(w, h)), film::bands::Output::OwnBuffer)
            << "the strip is no longer one whose samples go apart";
        const film::bands::Rows source = export_::engine::rows_of(kept);
        std::atomic<bool> in_bands{false}, whole_rows_in_bands{false};
        std::atomic<std::size_t> whole_rows{0};
        film::bands::Rows rows = source;
        rows.fill = [&](std::size_t first, std::size_t end, std::span<float> out) {
            if (in_bands) whole_rows_in_bands = true;
            whole_rows += end - first;
            return source.fill(first, end, out);
        };
        rows.fill_columns = [&](std::size_t first, std::size_t end, std::size_t x0, std::size_t x1,
                                std::span<float> out) {
            in_bands = true;
            EXPECT_LT(x1 - x0, w) << "a tile as wide as the photo";
            return source.fill_columns(first, end, x0, x1, out);
        };
        decode::SampleVec<std::uint8_t> own = original;
        std::vector<std::atomic<int>> seen(std::size_t(w) * h);
        auto got = export_::engine::stream_samples_over(rows, own, params, view_of(w, h),
                                                        maker_for(export_::ExportFormat::Jpeg),
                                                        [&](std::size_t p0, std::size_t p1, const float*) {
                                                            for (std::size_t p = p0; p < p1; ++p) seen[p]++;
                                                        });
        ASSERT_TRUE(got) << got.error();
        ASSERT_TRUE(got->has_value()) << "written over the strip's own samples";
        EXPECT_TRUE(own == original);
        EXPECT_TRUE(in_bands);
        EXPECT_FALSE(whole_rows_in_bands);
        EXPECT_EQ(whole_rows, halation > 0.0f ? h : 0u) << "rows read across the width: the halation's pass alone";
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& n) { return n == 1; }));
        auto untapped = export_::engine::stream_samples(source, params, view_of(w, h),
                                                        maker_for(export_::ExportFormat::Jpeg));
        ASSERT_TRUE(untapped) << untapped.error();
        EXPECT_TRUE(**got == *untapped);
    }
}

}  // namespace
