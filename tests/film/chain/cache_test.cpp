/*
 * Checks the cache that hands out finished looks as shared pointers, and the key that decides when
 * two sets of settings may share one. The key tests change one setting at a time and compare keys,
 * which pins down where each setting counts. The cache tests compare raw pointers: an equal
 * address means a hit, a different one means a new build. The cache is state shared by all the
 * LookCache tests, so each of them clears it first, or its size checks would count earlier
 * entries.
 */
#include "film/chain/cache.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using film::chain::cache::LookKey;
using film::params::FilmParams;
using film::params::Output;
using film::stock::Stock;
namespace cache = film::chain::cache;

TEST(LookCache, SettingsOutsideTheKeyShareOneLook) {
    cache::clear();
    FilmParams e = FilmParams::defaults_for(Stock::Portra400);
    const auto first = cache::look(e);
    e.amount = 10;
    e.iso = 90;
    e.halation = 40;
    e.film_color = 20;
    e.curve = 90;
    e.grain_seed = film::params::GrainSeed::of_number(3);
    // The pointer held in first keeps the old look alive, so its address can't be reused and make
    // a rebuilt look pass as a hit.
    EXPECT_EQ(cache::look(e).get(), first.get());
    EXPECT_EQ(cache::size(), 1u);
    e.push = 1;
    EXPECT_NE(cache::look(e).get(), first.get());
}

TEST(LookKey, NormalisesSettingsWithoutEffect) {
    FilmParams print = FilmParams::defaults_for(Stock::Portra400);
    print.output = Output::Print;
    FilmParams other = print;
    other.scanner = film::params::Scanner::Frontier;
    EXPECT_FALSE(LookKey::of(print) == LookKey::of(other));  // kept for negatives on print

    FilmParams slide = FilmParams::defaults_for(Stock::Velvia50);
    FilmParams moved = slide;
    moved.scanner = film::params::Scanner::Noritsu;
    moved.output = Output::Print;
    // A slide's key ignores both scanner and output, so a scan and a print of the same slide share
    // one look.
    EXPECT_TRUE(LookKey::of(slide) == LookKey::of(moved));

    // scan_black only counts on a scan; paper tone and surface only on print.
    FilmParams a = print, b = print;
    b.scan_black = 80;
    EXPECT_TRUE(LookKey::of(a) == LookKey::of(b));
    FilmParams scan = FilmParams::defaults_for(Stock::Portra400), scan2 = scan;
    scan2.scan_black = 80;
    EXPECT_FALSE(LookKey::of(scan) == LookKey::of(scan2));
    scan2 = scan;
    scan2.paper_tone = film::params::PaperTone::Warm;
    scan2.surface = film::params::PaperSurface::Matte;
    EXPECT_TRUE(LookKey::of(scan) == LookKey::of(scan2));
    // Bleach and grade count only where they act.
    FilmParams bleach = scan;
    bleach.bleach_bypass = 60;
    EXPECT_TRUE(LookKey::of(bleach) == LookKey::of(scan));
    bleach.output = scan2.output = Output::Cinema;
    scan2 = bleach;
    scan2.bleach_bypass = 0;
    scan2.grade = 5;
    // Bleach (60 against 0) makes these keys differ. Once both are 0 below, only the grade still
    // differs, and a cinema print ignores it.
    EXPECT_FALSE(LookKey::of(bleach) == LookKey::of(scan2));
    bleach.bleach_bypass = 0;
    EXPECT_TRUE(LookKey::of(bleach) == LookKey::of(scan2));
    // Print development counts only for a black-and-white cinema print.
    FilmParams dev = FilmParams::defaults_for(Stock::TriX400), dev2 = dev;
    dev2.print_development = film::params::PrintDevelopment::Min9;
    EXPECT_TRUE(LookKey::of(dev) == LookKey::of(dev2));
    dev.output = dev2.output = Output::Cinema;
    EXPECT_FALSE(LookKey::of(dev) == LookKey::of(dev2));
    FilmParams colour_dev = bleach, colour_dev2 = bleach;
    colour_dev2.print_development = film::params::PrintDevelopment::Min2;
    EXPECT_TRUE(LookKey::of(colour_dev) == LookKey::of(colour_dev2));
    // Negative zero and zero are different bit patterns of the scan black.
    FilmParams z1 = scan, z2 = scan;
    z1.scan_black = 0.0f;
    z2.scan_black = -0.0f;
    // The two zeros compare equal as floats, so this holds only while the key compares bits. The
    // cost is at most a second build of the same look.
    EXPECT_FALSE(LookKey::of(z1) == LookKey::of(z2));
}

TEST(LookCache, KeepsTheEightMostRecentlyUsed) {
    cache::clear();
    std::vector<FilmParams> edits;
    for (int i = 0; i < 9; ++i) {
        FilmParams e = FilmParams::defaults_for(Stock::Gold200);
        // Multiples of 0.25 are exact in float, so the nine edits have nine distinct keys and the
        // comparison with 0.25f at the end can be exact.
        e.shot_ev = 0.25f * i;
        edits.push_back(e);
    }
    std::vector<cache::SharedLook> held;
    for (int i = 0; i < 8; ++i) held.push_back(cache::look(edits[i]));
    EXPECT_EQ(cache::size(), 8u);
    // A hit on the oldest makes it the newest ...
    EXPECT_EQ(cache::look(edits[0]).get(), held[0].get());
    // ... so the ninth look drops the next oldest.
    cache::look(edits[8]);
    EXPECT_EQ(cache::size(), 8u);
    EXPECT_EQ(cache::look(edits[0]).get(), held[0].get());
    // Entry 1 became the oldest when entry 0 was hit again, so the ninth look pushed it out.
    // Because held[1] still owns the old look, the rebuilt one must have another address.
    const auto rebuilt = cache::look(edits[1]);
    EXPECT_NE(rebuilt.get(), held[1].get());
    // A dropped look lives on while someone holds it.
    EXPECT_EQ(held[1]->shot_ev, 0.25f);
}

TEST(LookCache, FindNeverBuilds) {
    cache::clear();
    FilmParams e = FilmParams::defaults_for(Stock::TriX400);
    e.grade = 4;
    // On a miss, find returns null and leaves the size at 0; only look adds an entry.
    EXPECT_EQ(cache::find(e), nullptr);
    EXPECT_EQ(cache::size(), 0u);
    const auto built = cache::look(e);
    e.amount = 80;  // outside the key
    EXPECT_EQ(cache::find(e).get(), built.get());
}

TEST(LookCache, ConcurrentRequestsGetOneLook) {
    cache::clear();
    FilmParams e = FilmParams::defaults_for(Stock::Ektar100);
    e.expired_years = 3;
    std::vector<const film::chain::Look*> got(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector sized beforehand, so the writes need no lock.
    // The raw pointers outlive the temporary shared pointers because the cache keeps its entry.
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { got[t] = cache::look(e).get(); });
    for (auto& t : threads) t.join();
    for (auto* p : got) EXPECT_EQ(p, got[0]);
    EXPECT_EQ(cache::size(), 1u);
}

}  // namespace
