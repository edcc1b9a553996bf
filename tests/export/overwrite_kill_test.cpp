// Saving over an original under SIGKILL: a child saves two developed versions
// over one JPEG or TIFF in turn and is killed at random moments. After every
// kill the photo reads whole, as one version or the other; beside it lie only
// hidden temporaries, and the next save removes those once stale.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/decode.hpp"
#include "export/overwrite.hpp"
#include "export/writer.hpp"
#include "file/file.hpp"
#include "support/kill_loop.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
namespace kill = testing_support::kill;
using film::params::FilmParams;
using film::stock::Stock;

constexpr std::uint32_t W = 96, H = 64;

// Version 0 is reddish, version 1 bluish (sRGB-encoded floats).
std::vector<float> version(int which) {
    std::vector<float> px(std::size_t(W) * H * 3);
    for (std::size_t i = 0; i < px.size(); i += 3) {
        px[i] = which == 0 ? 0.8f : 0.2f;
        px[i + 1] = 0.3f;
        px[i + 2] = which == 0 ? 0.2f : 0.8f;
    }
    return px;
}

// args: the original's path, and "once" for a single save.
KAVRIK_KILL_CHILD(overwrite_original) {
    const fs::path original = args.at(0);
    const std::vector<float> versions[2] = {version(0), version(1)};
    const FilmParams params = FilmParams::defaults_for(Stock::Portra400);
    auto save = [&](int which) { return bool(export_::overwrite(original, W, H, versions[which], params)); };
    if (args.size() > 1) return save(1) ? 0 : 1;
    kill::ready();
    for (int i = 1;; ++i)
        if (!save(i % 2)) return 1;
}

// Which version the photo shows: 0, 1, or -1 when it does not read whole.
int shown(const fs::path& photo) {
    auto image = decode::load(photo);
    if (!image || image->width != W || image->height != H) return -1;
    int which = -1;
    for (std::uint32_t y = 0; y < H; ++y) {
        const float* row = image->row(y);
        for (std::uint32_t x = 0; x < W; ++x) {
            const int here = row[x * 3] > row[x * 3 + 2] ? 0 : 1;
            if (which >= 0 && here != which) return -1;
            which = here;
        }
    }
    return which;
}

class OverwriteUnderKill : public ::testing::TestWithParam<const char*> {};

TEST_P(OverwriteUnderKill, ThePhotoIsAlwaysOneVersionWhole) {
    const fs::path dir = testing_support::fresh_dir(std::string("kill-overwrite-") + GetParam());
    const fs::path photo = dir / (std::string("photo.") + GetParam());
    export_::WriteSettings settings;
    settings.format = std::string(GetParam()) == "jpg" ? export_::ExportFormat::Jpeg : export_::ExportFormat::Tiff16;
    ASSERT_TRUE(export_::write(photo, W, H, version(0), settings, std::nullopt, FilmParams::defaults_for(Stock::None)));
    ASSERT_EQ(shown(photo), 0);

    kill::Loop loop;
    loop.command = kill::child_command("overwrite_original", {photo.string()});
    loop.kills = 25;
    loop.wait_ready = true;
    loop.longest_delay = std::chrono::milliseconds(40);
    const kill::Tally tally = kill::run(loop, [&](int) {
        ASSERT_NE(shown(photo), -1) << "the photo does not read whole";
        for (const fs::path& other : kill::beside(dir, photo)) ASSERT_TRUE(kill::is_temporary(other)) << other;
    });
    EXPECT_EQ(tally.exited, 0) << "the child stopped on its own: a save failed";
    EXPECT_GT(tally.killed, 0);

    for (const fs::path& other : kill::beside(dir, photo))
        kill::backdate(other, file::STALE_AFTER + std::chrono::minutes(1));
    ASSERT_EQ(kill::run_to_end(kill::child_command("overwrite_original", {photo.string(), "once"})), 0);
    EXPECT_EQ(shown(photo), 1);
    EXPECT_TRUE(kill::beside(dir, photo).empty());
}

INSTANTIATE_TEST_SUITE_P(Originals, OverwriteUnderKill, ::testing::Values("jpg", "tif"));

}  // namespace
