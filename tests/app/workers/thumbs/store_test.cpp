// The UI thread's thumbnail store: requests made once, the 24 mid copies,
// the trimming to 200, and copies that arrive late.
#include "app/workers/thumbs/store.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;
using app::thumbs::Copies;
using app::thumbs::Thumbs;

// These paths only serve as keys; the files do not exist on disk.
fs::path nth(int i) { return "/photos/" + std::to_string(i) + ".jpg"; }

// The buffer holds 4 × 3 pixels of three bytes. The size is that of the photo, which is separate
// from the copy's own dimensions.
Copies small_copies(std::array<std::uint32_t, 2> size = {400, 300}) {
    Copies c;
    c.small = std::make_shared<const app::thumbs::Small>(
        app::thumbs::Small{std::vector<std::uint8_t>(4 * 3 * 3, 9), 4, 3});
    c.size = size;
    return c;
}

// The value fills the whole mid copy, so two copies for the same file can be given different
// content.
Copies with_mid(float value = 0.5f) {
    Copies c = small_copies();
    image_buf::RgbImage mid(8, 6);
    for (auto& v : mid.data) v = value;
    c.mid = app::thumbs::mid_of(mid);
    return c;
}

// The list is copied while the queue's mutex is held, since the return value is built before the
// lock is released. The flag in each pair is true when the mid copy is wanted too.
std::vector<std::pair<fs::path, bool>> waiting(const Thumbs& t) {
    std::lock_guard lock(t.queue()->mutex);
    return {t.queue()->requests.begin(), t.queue()->requests.end()};
}

class ThumbStore : public ::testing::Test {
protected:
    window::Textures textures{window::Textures::Backend::Headless};
    Thumbs thumbs;
};

// File 1 is asked for three times but waits once: the later small request adds nothing, because
// the mid request already brings the small copy.
TEST_F(ThumbStore, RequestsAreMadeOnceAndAMidRequestBringsBothCopies) {
    thumbs.want_mid(nth(1));
    thumbs.want_mid(nth(1));
    thumbs.want_small(nth(1));
    thumbs.want_small(nth(2));
    EXPECT_EQ(waiting(thumbs), (std::vector<std::pair<fs::path, bool>>{{nth(2), false}, {nth(1), true}}))
        << "newest first, each file once";
    thumbs.store(textures, nth(1), with_mid());
    EXPECT_TRUE(thumbs.entries().at(nth(1)).small_texture);
    EXPECT_TRUE(thumbs.entries().at(nth(1)).mid_texture);
    EXPECT_EQ(thumbs.size(nth(1)), (std::array<std::uint32_t, 2>{400, 300}));

    // A failure clears the mark that file 2 was requested. Without that, want_small would take it
    // as still on its way.
    thumbs.failed(nth(2));
    thumbs.want_small(nth(2));
    EXPECT_EQ(waiting(thumbs).front(), (std::pair<fs::path, bool>{nth(2), false})) << "asked again after a failure";
}

TEST_F(ThumbStore, TheTwentyFifthMidCopyEvictsTheOldestWithItsCell) {
    for (int i = 0; i < 25; ++i) {
        // The entry must exist before store(), which drops copies for files it does not know.
        thumbs.entry(nth(i));
        // Photo ids start at 1 and files at 0, so photo 1 belongs to file 0, the one that is
        // evicted.
        thumbs.renders_mut(app::session::PhotoId(i + 1), nth(i)).cell = app::render::Layer{};
        thumbs.store(textures, nth(i), with_mid());
    }
    EXPECT_EQ(thumbs.mid_order().size(), 24u);
    EXPECT_EQ(thumbs.mid_order().front(), nth(24));
    EXPECT_FALSE(thumbs.entries().at(nth(0)).mid);
    EXPECT_FALSE(thumbs.entries().at(nth(0)).mid_texture);
    EXPECT_TRUE(thumbs.entries().at(nth(0)).small) << "the small copy stays";
    // The cell goes together with the mid copy of its file; photo 2, whose file still has its mid
    // copy, keeps its own.
    EXPECT_FALSE(thumbs.renders(1)->cell);
    EXPECT_TRUE(thumbs.renders(2)->cell);

    thumbs.touch_mid(nth(1));  // already listed: moves to the front, evicts nothing
    EXPECT_EQ(thumbs.mid_order().front(), nth(1));
    EXPECT_EQ(thumbs.mid_order().size(), 24u);
    EXPECT_TRUE(thumbs.entries().at(nth(2)).mid);
}

// 250 entries are still allowed, so nothing goes. One more sets off the trimming, which goes down
// to 200 and not just back to 250, so the next few files do not trim again.
TEST_F(ThumbStore, SweepKeepsTheTwoHundredMostRecentlyUsedAboveTwoHundredFifty) {
    const app::session::Session session;  // no prune since the store started: only the counts trim
    for (int n : {250, 251}) {
        Thumbs t;
        for (int i = 0; i < n; ++i) {
            t.want_small(nth(i));
            // A sweep ends a frame: file 0 is used in the first, files 1 to 50 in the second, and
            // so on. The 51 entries dropped from 251 therefore end at the edge of a frame.
            if (i % 50 == 0) t.sweep(session);  // older files were last used in earlier frames
        }
        t.sweep(session);
        EXPECT_EQ(t.entries().size(), n == 250 ? 250u : 200u) << n;
        if (n == 251) {
            EXPECT_FALSE(t.entries().count(nth(0)));
            EXPECT_TRUE(t.entries().count(nth(250)));
            EXPECT_EQ(waiting(t).size(), 200u) << "the forgotten files' requests went too";
        }
    }
}

TEST_F(ThumbStore, SweepAfterAPruneForgetsFilesNoLongerShown) {
    app::session::Session session;
    const std::vector<fs::path> files = {nth(1), nth(2)};
    session.add_all(files);
    for (const auto& f : files) {
        thumbs.want_small(f);
        thumbs.store(textures, f, small_copies());
    }
    thumbs.renders_mut(1, nth(1));
    thumbs.renders_mut(2, nth(2));
    session.remove_one(2);
    // The raised count tells sweep() to compare its entries with the session's photos. With the
    // count unchanged, two entries are far too few to be trimmed and file 2 would stay.
    session.prunes += 1;
    thumbs.sweep(session);
    EXPECT_TRUE(thumbs.entries().count(nth(1)));
    EXPECT_FALSE(thumbs.entries().count(nth(2)));
    EXPECT_EQ(thumbs.renders(2), nullptr);

    // Copies arriving for the forgotten file are dropped, not brought back.
    thumbs.store(textures, nth(2), small_copies());
    EXPECT_FALSE(thumbs.entries().count(nth(2)));
}

// feed() takes copies the viewer has made. For file 1 the mid copy and its texture stay the same
// objects, so the new content, 0.75, is dropped.
TEST_F(ThumbStore, FeedKeepsAMidCopyAlreadyHeldAndABetterOneRendersCellsAgain) {
    thumbs.entry(nth(1));
    thumbs.store(textures, nth(1), with_mid(0.25f));
    const auto kept = thumbs.entries().at(nth(1)).mid;
    const auto kept_texture = thumbs.entries().at(nth(1)).mid_texture;
    thumbs.feed(textures, nth(1), with_mid(0.75f));
    EXPECT_EQ(thumbs.entries().at(nth(1)).mid, kept);
    EXPECT_EQ(thumbs.entries().at(nth(1)).mid_texture, kept_texture);

    // File 2 has no entry yet. Unlike store(), feed() creates one instead of dropping the copies.
    auto& r = thumbs.renders_mut(5, nth(2));
    r.cell_sent = app::thumbs::CellSent{};
    thumbs.feed(textures, nth(2), with_mid());  // the viewer decoded it: the grid gets a better source
    EXPECT_TRUE(thumbs.entries().at(nth(2)).mid);
    // Clearing cell_sent forgets that a cell was already requested, so it can be rendered again
    // from the new mid copy.
    EXPECT_FALSE(thumbs.renders(5)->cell_sent);
}

// The linear image is derived from the small copy at the first request and keeps its width of 4.
// An unknown file gives null.
TEST_F(ThumbStore, LinearSmallImagesAreMadeOnDemandAndKeptOnlyWhileShown) {
    thumbs.entry(nth(1));
    thumbs.store(textures, nth(1), small_copies());
    EXPECT_EQ(thumbs.small_source(nth(9)), nullptr);
    auto linear = thumbs.small_source(nth(1));
    ASSERT_TRUE(linear);
    EXPECT_EQ(linear->width, 4u);
    EXPECT_EQ(thumbs.small_source(nth(1)), linear) << "made once";
    const std::vector<fs::path> shown = {nth(3)};
    // File 1 is not in the list, so its linear image is dropped; the entry itself stays and can
    // still be looked up.
    thumbs.keep_linear_only(shown);
    EXPECT_FALSE(thumbs.entries().at(nth(1)).linear);
}

}  // namespace
