// Grain on the GPU against the processor's: the lattice's integer functions
// value for value, whole fields, renders of every stock, crops through the
// atlas (also split over several buffers and submitted in pieces), bands and
// the field sets.
#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "film/bands.hpp"
#include "film/film.hpp"
#include "film/grain/grain.hpp"
#include "film/grain/lattice.hpp"
#include "film/grain/noise.hpp"
#include "film/profile.hpp"
#include "film/stock.hpp"
#include "gpu/gpu_fixture.hpp"
#include "gpu/renderer.hpp"
#include "gpu/shaders.hpp"
#include "shaders/hashes.spv.h"

namespace {

using film::stock::Stock;
using gpu_test::max_step_difference;
using gpu_test::on_processor;
using gpu_test::whole_view;

// The amount is set explicitly, so the grain does not depend on a stock's default, and the seed is
// fixed so that renders repeat.
film::params::FilmParams with_grain(Stock s, float amount = 100) {
    auto p = film::params::FilmParams::defaults_for(s);
    p.amount = amount;
    p.grain_seed = film::params::GrainSeed::of_number(7);
    return p;
}

// The ratio of size to full is the scale: 3000 of 6000 is a half-size view. The seed is the one
// whole_view uses by default, so a crop and a whole render can share their grain.
film::View view_of(std::uint64_t x, std::uint64_t y, std::uint64_t size, std::uint64_t full) {
    film::View v;
    v.x = x;
    v.y = y;
    v.size = size;
    v.full = full;
    v.seed = 7;
    return v;
}

// The window texture's pixels (RGBA).
std::vector<std::uint8_t> pixels(gpu::Gpu& g, const gpu::Textures& t) {
    // A failed read-back is reported and gives an empty vector.
    auto px = g.read_texture(*t.film);
    EXPECT_TRUE(px) << (px ? "" : px.error().text);
    if (!px) return {};
    return std::vector<std::uint8_t>(px->begin(), px->end());
}

// Clamps, then rounds to the nearest byte: 0.5 becomes 127.5 and so 128, and 1.6 becomes 255. This
// brings the processor's floats to the 8-bit values read from a texture.
int to_byte(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

class GpuGrain : public gpu_test::GpuTest {};

TEST_F(GpuGrain, TheLatticeHashesAreTheProcessorsValueForValue) {
    // The shaders' own functions, run through a module of the test's in place of "scale".
    std::vector<gpu::shaders::Module> modules = gpu::shaders::embedded();
    // Only the code under the name changes, so the pass below still asks for "scale" and has to
    // bind its buffers in the way that name expects, input first and output second.
    for (auto& m : modules)
        if (m.name == "scale") m.words = spv_hashes;
    gpu::Gpu& probe = own(gpu_test::make_gpu({.shaders = &modules}));
    auto& r = probe.renderer();

    // Both signs, the two sides of the tile edge at 512 and the ends of the 32-bit range, where a
    // shader's shifts and wrapping would first part from the processor's.
    const std::int32_t coords[] = {0, 1, -1, 2, -2, 511, 512, -513, 1 << 20, -(1 << 20) - 7, INT32_MAX, INT32_MIN};
    const std::uint32_t seeds[] = {0u, 7u, 0xFFFFFFFFu, 0x9E3779B9u, 0x0FA57000u, 0x80000000u};
    std::vector<std::uint32_t> in;
    // Each case is four words: x, y, seed and level, with signed values stored as their bits. 12 ×
    // 12 coordinates and 6 seeds make 864 cases for each level.
    for (std::int32_t x : coords)
        for (std::int32_t y : coords)
            for (std::uint32_t seed : seeds)
                for (std::int32_t level = film::grain::lattice::kFinestLevel; level <= 9; ++level)
                    in.insert(in.end(), {std::uint32_t(x), std::uint32_t(y), seed, std::uint32_t(level)});
    const std::uint64_t cases = in.size() / 4;
    gpu::Encoder enc = r.encoder();
    const gpu::BufferRef input = r.words(enc, "hash cases", in);
    // As long as the input, because each case also answers with four words.
    const gpu::BufferRef output = r.scratch("hashes", in.size());
    r.pass(enc, "scale", gpu::Op::plain(1, 1), r.dummy_look(enc), {input, output}, cases);
    auto out = r.read_floats(std::move(enc), output, 0, in.size());
    ASSERT_TRUE(out) << out.error().text;
    std::vector<std::uint32_t> got(out->size());
    // The read-back hands over floats, but these are integer bit patterns. Copying the bytes
    // restores them, where converting the values would not.
    std::memcpy(got.data(), out->data(), got.size() * 4);

    std::size_t wrong = 0;
    // The limit is tested between cases, so a broken shader gives at most 13 reports: nine so far
    // and four from the last case.
    for (std::uint64_t i = 0; i < cases && wrong < 10; ++i) {
        // Going through int32 first brings the sign back; widening the unsigned word directly
        // would turn -1 into 4294967295.
        const std::int64_t x = std::int32_t(in[4 * i]), y = std::int32_t(in[4 * i + 1]);
        const std::uint32_t seed = in[4 * i + 2];
        const int level = std::int32_t(in[4 * i + 3]);
        // The fourth value is a shift that must keep the sign: -513 at level 9 gives -2, not -1.
        // Masking with 15 keeps the shift count in range when the level is negative.
        const std::uint32_t want[4] = {film::grain::lattice::pcg(seed), film::grain::lattice::cell_hash(x, y, seed),
                                       film::grain::lattice::level_seed(seed, level),
                                       std::uint32_t(std::uint64_t(x >> (level & 15)))};
        for (int k = 0; k < 4; ++k) {
            if (got[4 * i + std::size_t(k)] == want[k]) continue;
            ++wrong;
            ADD_FAILURE() << "case x " << x << " y " << y << " seed " << seed << " level " << level << ": value " << k
                          << " is " << got[4 * i + std::size_t(k)] << ", the processor's " << want[k];
        }
    }
}

// The field of the key made on the GPU, read back as it is (interleaved RGB).
std::vector<float> gpu_field(gpu::Gpu& g, const film::grain::FieldKey& key) {
    auto& r = g.renderer();
    gpu::Encoder enc = r.encoder();
    // The field's passes are recorded in the same encoder that is then moved into the read-back,
    // so the copy follows the work that fills the buffer.
    const gpu::BufferRef field = r.ensure_fields(enc, r.dummy_look(enc), key, gpu::Purpose::Main);
    auto out = r.read_floats(std::move(enc), field, 0, key.width * key.height * 3);
    EXPECT_TRUE(out) << (out ? "" : out.error().text);
    return out ? *out : std::vector<float>{};
}

// The processor's field of the key, interleaved the same way.
std::vector<float> cpu_field(const film::grain::FieldKey& key) {
    const film::grain::GrainFields f = film::grain::GrainFields::build(key);
    std::vector<float> out(key.width * key.height * 3);
    // A field with fewer than three planes repeats its last one: with a single plane, all three
    // channels read plane 0.
    for (std::size_t i = 0; i < key.width * key.height; ++i)
        for (std::size_t c = 0; c < 3; ++c) out[3 * i + c] = f.planes[std::min(c, f.planes.size() - 1)][i];
    return out;
}

TEST_F(GpuGrain, FieldsAreTheProcessorsToTheLastBitWherePixelsAreCells) {
    auto print = with_grain(Stock::Portra400);
    print.output = film::params::Output::Print;
    auto scan = with_grain(Stock::Portra400);
    scan.output = film::params::Output::Scan;
    scan.scanner = film::params::Scanner::Frontier;
    auto coarse = with_grain(Stock::TriX400);
    coarse.character = film::params::GrainCharacter::Coarse;
    auto smooth = with_grain(Stock::Velvia50);
    smooth.character = film::params::GrainCharacter::Smooth;
    struct Case {
        const char* name;
        film::params::FilmParams params;
        film::View view;
        bool fast;
        bool cells;  // pixels are lattice cells: every value the processor's bit for bit
    };
    // Field coordinates are unsigned, so this wraps to 2^64 - 9, which reads as -9 once taken as
    // signed.
    const std::uint64_t left_of_the_photo = std::uint64_t(0) - 9;  // a tile at the edge, less its margin
    // The scale decides the cells flag: it is set at full size and at exactly half size, while 300
    // of 700, 300 of 1000 or an enlargement has to resample between cells.
    const Case cases[] = {
        {"portra400 print", print, view_of(0, 0, 300, 300), false, true},
        {"portra400 print, fast", print, view_of(0, 0, 300, 300), true, true},
        {"portra400 scan", scan, view_of(0, 0, 300, 700), false, false},
        {"portra400 reduced", print, view_of(0, 0, 300, 1000), false, false},
        {"portra400 enlarged", print, view_of(40, 20, 300, 100), false, false},
        {"trix400 coarse, fast", coarse, view_of(0, 0, 300, 1234), true, false},
        {"velvia50 smooth", smooth, view_of(0, 0, 300, 300), false, true},
        {"ravev", with_grain(Stock::None), view_of(0, 0, 300, 300), false, true},
        {"portra400 a half-size crop far in", print, view_of(2100, 1700, 3000, 6000), false, true},
        {"portra400 left of the photo", print, view_of(left_of_the_photo, left_of_the_photo, 3000, 3000), false, true},
    };
    for (const Case& c : cases) {
        auto key = film::grain::GrainFields::key_for(70, 50, film::profile(c.params.stock), c.params, c.view);
        // Set on the finished key, because the settings and view given to key_for do not choose
        // between the slow and the fast field.
        key.fast = c.fast;
        const auto want = cpu_field(key);
        const auto got = gpu_field(gpu(), key);
        // Stops here on a different length, since the loop below indexes both vectors by the size
        // of one.
        ASSERT_EQ(got.size(), want.size()) << c.name;
        float worst = 0, largest = 0;
        std::size_t differ = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            worst = std::max(worst, std::fabs(want[i] - got[i]));
            largest = std::max(largest, std::fabs(want[i]));
            // The comparison adds 1 for each value that is not exactly equal, however small the
            // difference.
            differ += want[i] != got[i];
        }
        // Two fields of zeros would agree perfectly, so the processor's field must first prove to
        // hold real grain.
        EXPECT_GT(largest, 0.5f) << c.name << ": a field of grain";
        // Elsewhere the processor resamples cells in double precision. Where
        // its blurs fuse their multiply-adds (the software device's do not),
        // they round apart by a few units in the last place.
        const bool fused = film::grain::noise::fused_here();
        if (c.cells && !fused) {
            EXPECT_EQ(differ, 0u) << c.name << ": worst " << worst;
        }
        // This bound applies to each case, including those just held to the exact value, and is
        // four times wider where multiply-adds are fused.
        EXPECT_LE(worst, fused ? 4e-6f : 1e-6f) << c.name;
    }
}

TEST_F(GpuGrain, EveryStockMatchesTheProcessorWithinOneStep) {
    const auto img = gpu_test::highlights_photo(96, 64);
    std::vector<std::pair<std::string, film::params::FilmParams>> settings;
    for (Stock s : film::stock::ALL) settings.emplace_back(film::stock::slug(s), with_grain(s));
    // Each variant starts again from with_grain, so nothing set for the one before carries over.
    auto p = with_grain(Stock::Gold200);
    p.output = film::params::Output::Scan;
    p.scanner = film::params::Scanner::Noritsu;
    p.chroma_nr = film::params::ChromaNr::Off;
    settings.emplace_back("gold200 noritsu scan", p);
    p = with_grain(Stock::Vision250D);
    p.output = film::params::Output::Cinema;
    p.fusion = 0;
    p.character = film::params::GrainCharacter::Coarse;
    settings.emplace_back("vision250d cinema, over the image", p);
    p = with_grain(Stock::Ektar100);
    p.grain_color = 0;
    p.shadows = 100;
    p.highlights = 0;
    p.push = 2;
    settings.emplace_back("ektar100 one layer, pushed", p);
    p = with_grain(Stock::Portra400);
    p.film_color = 0;
    p.curve = 0;
    settings.emplace_back("portra400 film off", p);
    for (const auto& [name, params] : settings) {
        // At the photo's own size, and reduced from a larger one (pixels are not cells).
        for (const std::uint64_t full : {96u, 250u}) {
            film::View view = whole_view(*img);
            // The photo is 96 pixels wide, so 96 means no reduction, while 250 gives a scale of
            // 0.384.
            view.full = full;
            auto ungrained = params;
            ungrained.amount = 0;
            const auto cpu = on_processor(*img, params, view);
            // The grain has to move some value by more than the one step allowed below, otherwise
            // a render without grain could pass as well.
            ASSERT_GT(max_step_difference(cpu, on_processor(*img, ungrained, view)), 1.5) << name << ": visible grain";
            auto on_gpu = gpu().render_to_vec(img, params, view);
            ASSERT_TRUE(on_gpu) << name << ": " << on_gpu.error().text;
            EXPECT_LE(max_step_difference(cpu, *on_gpu), 1.0) << name << " from " << full;
        }
    }
    EXPECT_FALSE(gpu().renderer().atlas()) << "whole photos take whole fields";
}

TEST_F(GpuGrain, ACropIsTheSameRegionOfAWholeRender) {
    // The crop crosses the tiles at 512 both ways; its rim is the film blurs'
    // margin, which the window adds around what it shows.
    const auto img = gpu_test::highlights_photo(700, 600);
    const film::View view = whole_view(*img);
    const auto params = with_grain(Stock::Portra400, 80);
    const std::uint64_t rim = film::bands::margin(params, view);
    // Columns 380 to 619 and rows 360 to 559 each lie on both sides of 512, so the crop needs two
    // tiles across and two down. The view takes the same origin, which ties the grain to the
    // photo's position.
    const std::uint32_t x0 = 380, y0 = 360, w = 240, h = 200;
    const gpu::Crop crop{w, h, float(x0), float(y0), float(w), float(h)};
    const auto cropped = pixels(gpu(), gpu().render(img, crop, params, view_of(x0, y0, 700, 700), false,
                                                    gpu::Purpose::Main, img));
    ASSERT_TRUE(gpu().renderer().atlas());
    EXPECT_EQ(gpu().renderer().atlas()->tiles.size(), 8u) << "2 × 2 tiles, slow and fast";
    const auto whole = pixels(gpu(), gpu().render(img, std::nullopt, params, view, false, gpu::Purpose::Main, nullptr));
    const auto cpu = on_processor(*img, params, view);
    ASSERT_EQ(cropped.size(), std::size_t(w) * h * 4);
    int from_gpu = 0, from_cpu = 0;
    // Leaves out the rim on all four sides. Adding it to the coordinate, instead of subtracting it
    // from the size, keeps the unsigned arithmetic from wrapping if the rim were larger than the
    // crop.
    for (std::uint32_t y = std::uint32_t(rim); y + rim < h; ++y)
        for (std::uint32_t x = std::uint32_t(rim); x + rim < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = cropped[(std::size_t(y) * w + x) * 4 + std::size_t(c)];
                // The crop's pixel in the photo's own rows: its first one, at (380, 360), is 360 ×
                // 700 + 380 = 252380. The texture then has four values a pixel and the processor's
                // render three.
                const std::size_t p = std::size_t(y0 + y) * img->width + x0 + x;
                from_gpu = std::max(from_gpu, std::abs(v - int(whole[p * 4 + std::size_t(c)])));
                from_cpu = std::max(from_cpu, std::abs(v - to_byte(cpu[p * 3 + std::size_t(c)])));
            }
    EXPECT_EQ(from_gpu, 0) << "tiles hold the whole field's values";
    EXPECT_LE(from_cpu, 1);
}

// A crop of one tile at the photo's corner for a film: a slow and a fast tile.
struct CornerCrop {
    // The crop covers columns 40 to 159 and rows 30 to 119, well inside the first tile. Its origin
    // and the view's x and y are both (40, 30) and must change together, or the grain would belong
    // to another part of the photo.
    image_buf::SharedImage img = gpu_test::highlights_photo(200, 150);
    film::params::FilmParams params = with_grain(Stock::Portra400, 80);
    gpu::Crop crop{120, 90, 40.0f, 30.0f, 120.0f, 90.0f};
    film::View view = view_of(40, 30, 200, 200);
    std::vector<std::uint8_t> render(gpu::Gpu& g) const {
        return pixels(g, g.render(img, crop, params, view, false, gpu::Purpose::Loupe, img));
    }
};

TEST_F(GpuGrain, ARerenderOfTheSameViewMakesNoTile) {
    const CornerCrop corner;
    const auto first = corner.render(gpu());
    // A copy, not a reference, so that the second render cannot change what it is compared with.
    const auto tiles = gpu().renderer().atlas()->tiles;
    EXPECT_EQ(gpu().renderer().atlas()->slots, 3u) << "a demand of 2 and its half";
    // Equal memory before and after the second render shows that it made no new buffers and kept
    // none.
    const std::uint64_t held = gpu().held_bytes();
    EXPECT_EQ(corner.render(gpu()), first);
    EXPECT_EQ(gpu().renderer().atlas()->tiles.size(), tiles.size());
    for (std::size_t i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(gpu().renderer().atlas()->tiles[i].second, tiles[i].second) << "the same slots, in the same order";
    EXPECT_EQ(gpu().held_bytes(), held);
    gpu().release_view(nullptr);
    EXPECT_FALSE(gpu().renderer().atlas()) << "the atlas belongs to the photo in view";
}

TEST_F(GpuGrain, AnAtlasInSeveralBuffersGivesTheSameCrop) {
    // Room for one slot per binding: the slow and the fast tile lie in two buffers.
    gpu::Gpu& narrow = own(gpu_test::make_gpu({.binding_limit = gpu::fields::TILE_BYTES + 1024}));
    const CornerCrop corner;
    EXPECT_EQ(corner.render(narrow), corner.render(gpu()));
    const auto& atlas = narrow.renderer().atlas();
    ASSERT_TRUE(atlas);
    // The demand of 2 tiles grows by half to 3 slots, and at one slot a buffer that makes three
    // buffers, one of them spare.
    EXPECT_EQ(atlas->pages.buffers.size(), 3u);
    for (const auto& piece : atlas->pages.buffers) EXPECT_LE(piece->size, narrow.renderer().binding_limit());
    EXPECT_FALSE(narrow.take_fault());
}

TEST_F(GpuGrain, AnAtlasFillSubmittedInPiecesGivesTheSameCrop) {
    // A crop that needs more than ten passes is cut into several submissions, and later ones must
    // still see what earlier ones wrote. Exact equality with the shared device checks that.
    gpu::Gpu& chopped = own(gpu_test::make_gpu({.passes_per_submit = 10}));
    const CornerCrop corner;
    EXPECT_EQ(corner.render(chopped), corner.render(gpu()));
    EXPECT_FALSE(chopped.take_fault());
}

TEST_F(GpuGrain, AnAtlasTileOverTheBindingLimitIsAnError) {
    // Four bytes, a single float, short of one tile, so not even one slot fits in a binding.
    gpu::Gpu& tight = own(gpu_test::make_gpu({.binding_limit = gpu::fields::TILE_BYTES - 4}));
    const CornerCrop corner;
    // The call's result is ignored, because the failure is expected through take_fault.
    tight.render(corner.img, corner.crop, corner.params, corner.view, false, gpu::Purpose::Loupe, corner.img);
    const auto fault = tight.take_fault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, gpu::Fault::Kind::Error);
    EXPECT_NE(fault->text.find("over the device's limit"), std::string::npos) << fault->text;
}

TEST_F(GpuGrain, BandsWithGrainMatchTheProcessorsWholeRender) {
    // At three floats a pixel the 64 × 1500 photo takes 1,152,000 bytes, well over this limit of
    // 327,680, so it cannot be rendered in one piece.
    gpu::Gpu& small_bands = own(gpu_test::make_gpu({.binding_limit = 320 * 1024}));
    const auto img = gpu_test::highlights_photo(64, 1500);
    const film::View view = whole_view(*img);
    const auto params = with_grain(Stock::TriX400);
    const auto rows = small_bands.renderer().band_rows(img->width, img->height, film::bands::margin(params, view));
    ASSERT_TRUE(rows);
    // Twice the rows of a band still fall short of the height, which means at least three bands
    // and so two or more seams to compare.
    ASSERT_LT(*rows * 2, img->height) << "several bands, each with its own field";
    auto banded = small_bands.render_bands(img, params, view);
    ASSERT_TRUE(banded) << banded.error().text;
    EXPECT_LE(max_step_difference(on_processor(*img, params, view), *banded), 1.0);
    EXPECT_TRUE(small_bands.renderer().field_set(gpu::Purpose::Band).empty()) << "emptied after every band";
}

TEST_F(GpuGrain, TheFieldSetsKeepTheirNewestFields) {
    const auto img = gpu_test::highlights_photo(16, 12);
    // Each seed makes a different field key, so eight rounds ask both sets for eight fields.
    // render_to_vec fills the Main set and the second call the Tiles set.
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        auto p = with_grain(Stock::None);
        p.grain_seed = film::params::GrainSeed::of_number(seed);
        ASSERT_TRUE(gpu().render_to_vec(img, p, whole_view(*img)));
        gpu().render(img, std::nullopt, p, whole_view(*img), false, gpu::Purpose::Tiles, nullptr);
    }
    const auto& view_set = gpu().renderer().field_set(gpu::Purpose::Main);
    // Six of the eight are kept with the newest in front, so seeds 8 down to 3 remain and 1 and 2
    // have been given up.
    ASSERT_EQ(view_set.size(), 6u);
    EXPECT_EQ(view_set.front().first.seed, 8u);
    EXPECT_EQ(view_set.back().first.seed, 3u);
    EXPECT_EQ(gpu().renderer().field_set(gpu::Purpose::Tiles).size(), 8u) << "small fields, well within the budget";
    gpu().release_view(nullptr);
    EXPECT_TRUE(gpu().renderer().field_set(gpu::Purpose::Main).empty());
    EXPECT_EQ(gpu().renderer().field_set(gpu::Purpose::Tiles).size(), 8u) << "thumbnails stay";
    // Unlike release_view, this also empties the Tiles set, so the count of held bytes comes down
    // to zero.
    gpu().forget();
    EXPECT_EQ(gpu().held_bytes(), 0u);
}

}  // namespace
