// The photos kept for the viewer within their memory budget.
#include "app/workers/in_view.hpp"

#include <gtest/gtest.h>

namespace {

using app::Loaded;
using app::in_view::InView;

// A photo whose full image and copy hold `samples` samples in all (4 bytes each).
Loaded photo(const char* path, std::uint32_t full_pixels = 100, std::uint32_t copy_pixels = 25) {
    Loaded l;
    l.path = path;
    // Each image is one row high, so its width is also its pixel count and the weight can be
    // worked out by hand.
    l.full = image_buf::share(image_buf::RgbImage(full_pixels, 1));
    l.copy = image_buf::share(image_buf::RgbImage(copy_pixels, 1));
    l.size = {float(full_pixels), 1.0f};
    return l;
}
// 125 pixels of three 4-byte samples come to 1500 bytes. The budgets below are multiples of this,
// so changing the default sizes of photo() means changing this line too.
constexpr std::uint64_t WEIGHT = (100 + 25) * 3 * 4;  // of photo() with its defaults

// Uses the same image sizes as photo(), so a read-ahead weighs one WEIGHT like the other two
// slots.
std::unique_ptr<app::Decoded> decoded(const char* path) {
    auto d = std::make_unique<app::Decoded>();
    d->path = path;
    d->full = image_buf::share(image_buf::RgbImage(100, 1));
    d->view = image_buf::share(image_buf::RgbImage(25, 1));
    return d;
}

TEST(InViewBudget, RamVariableAsTheBudgetReadsIt) {
    // The budget is a sixth of the memory: 6000 gives the 1000 expected when the variable is unset
    // or unreadable. A readable value counts in GiB instead, and "0" is a valid budget of nothing,
    // not a fallback.
    const std::uint64_t gib = std::uint64_t(1) << 30, physical = 6000;
    struct Case {
        std::optional<std::string_view> value;
        std::uint64_t budget;
    };
    const Case cases[] = {
        {std::nullopt, 1000},      {"2", 2 * gib / 6}, {"+2", 2 * gib / 6},   {"0", 0},
        {"2.5", 1000},             {"-1", 1000},       {"+", 1000},           {"", 1000},
        {"++2", 1000},             {" 2", 1000},       {"2GB", 1000},         {"99999999999999999999999", 1000},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max() / 6},  // saturates, never wraps
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::in_view::budget_of(c.value, physical), c.budget) << (c.value ? *c.value : "unset");
    }
}

TEST(InView, BackAndForthKeepsTheOtherPhotoAsSecond) {
    // Room for ten photos, so no slot is emptied for lack of memory and every change below comes
    // from install() itself.
    auto view = InView::with_budget(10 * WEIGHT);
    view.install(photo("/a.jpg"), false);
    view.whole = app::render::Layer{};
    view.whole_key = film::params::FilmParams{};
    view.pending = "/b.jpg";
    view.install(photo("/b.jpg"), false);
    EXPECT_EQ(view.second->path, "/a.jpg");
    EXPECT_FALSE(view.whole) << "layers belong to the photo that left";
    EXPECT_FALSE(view.whole_key);
    EXPECT_FALSE(view.pending);

    // Moving out of the optional leaves it engaged with a hollow photo, so the slot is reset
    // before install() puts the photo leaving the view there.
    Loaded a = std::move(*view.second);
    view.second.reset();
    view.install(std::move(a), true);
    EXPECT_EQ(view.loaded->path, "/a.jpg");
    EXPECT_EQ(view.second->path, "/b.jpg");
    EXPECT_TRUE(view.keep_second);

    // A reload of the same file drops the old copy instead of keeping it.
    view.install(photo("/a.jpg"), false);
    EXPECT_EQ(view.second->path, "/b.jpg");
}

TEST(InView, MakeRoomDropsTheReadAheadFirstThenTheSecondNeverThePhotoInView) {
    auto view = InView::with_budget(3 * WEIGHT);
    view.install(photo("/a.jpg"), false);
    view.install(photo("/b.jpg"), false);
    view.read_ahead = decoded("/c.jpg");
    // The argument is the number of bytes wanted on top of those already held. Three photos hold
    // 4500 of 4500 bytes, so asking for 0 drops nothing and asking for 1 costs the read-ahead.
    view.make_room(0);
    EXPECT_TRUE(view.read_ahead && view.second) << "three photos fit exactly";
    view.make_room(1);
    EXPECT_FALSE(view.read_ahead);
    EXPECT_TRUE(view.second);
    // After the read-ahead went, 3000 bytes are held and 1500 are free. One byte more than that
    // forces the second photo out.
    view.make_room(WEIGHT + 1);
    EXPECT_FALSE(view.second);
    view.make_room(100 * WEIGHT);
    EXPECT_TRUE(view.loaded);

    // A budget of 0 keeps only the photo in view.
    auto none = InView::with_budget(0);
    none.install(photo("/a.jpg"), false);
    none.install(photo("/b.jpg"), false);
    EXPECT_TRUE(none.loaded);
    EXPECT_FALSE(none.second);
}

TEST(InView, ReadAheadRoomNeverPushesOutAPhotoThatCameBack) {
    auto view = InView::with_budget(3 * WEIGHT);
    view.install(photo("/a.jpg"), false);
    view.install(photo("/b.jpg"), false);
    // (1500 + 15) / 15 is 101 pixels, or 1515 bytes, while two photos in a budget of 4500 leave
    // only 1500 free. The read-ahead therefore fits only if the second photo goes.
    const std::uint64_t pixels = (WEIGHT + 15) / 15;  // just over one photo's weight at 15 bytes a pixel
    // Not kept: the second goes to make room.
    auto room = view.room_to_read_ahead(pixels);
    EXPECT_TRUE(room.allowed);
    EXPECT_FALSE(view.second);
    // With the second gone, the room is 4500 less the 1500 of the photo in view.
    EXPECT_EQ(room.bytes, 2 * WEIGHT);
    view.second = photo("/a.jpg");

    Loaded a = std::move(*view.second);
    view.second.reset();
    view.install(std::move(a), true);  // back from second; b is second now
    // The same 1515 bytes are wanted with the same 1500 free, but install() was told to keep the
    // second, so the answer is now a refusal.
    room = view.room_to_read_ahead(pixels);
    EXPECT_FALSE(room.allowed);
    EXPECT_TRUE(view.second) << "a refused read-ahead frees nothing";
}

TEST(InView, CloseForgetsOnlyThatFile) {
    auto view = InView::with_budget(10 * WEIGHT);
    view.install(photo("/p/a.jpg"), false);
    view.install(photo("/p/b.jpg"), false);
    view.read_ahead = decoded("/p/c.jpg");
    view.whole = app::render::Layer{};
    view.loupe_key = app::in_view::LoupeKey{};
    // The doubled slash is deliberate: paths compare by their elements, so this still names the
    // loaded file, where a comparison of plain strings would miss it.
    view.close("/p//b.jpg");
    EXPECT_FALSE(view.loaded);
    EXPECT_FALSE(view.whole);
    EXPECT_FALSE(view.loupe_key);
    EXPECT_TRUE(view.second && view.read_ahead);
    view.close("/p/c.jpg");
    EXPECT_FALSE(view.read_ahead);
    EXPECT_TRUE(view.second);
}

}  // namespace
