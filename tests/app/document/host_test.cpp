/*
 * Checks how a sending application is recognised and whether the file it hands over is a copy made
 * for editing. A host comes first from the sender's identifier, then from the bundle around its
 * executable, and that host decides which rule applies to the file: RapidRAW's copies have to pass
 * tests of name, neighbour and age, while the other known editors are taken at their word. Ages
 * are measured against times built from each file's own modification time, so the machine's clock
 * does not enter the result.
 */
#include "app/document/host.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using app::host::Host;
using std::chrono::seconds;
using Clock = std::chrono::system_clock;

TEST(Host, RecognisedBySender) {
    struct Case {
        std::optional<std::string_view> id;
        std::optional<fs::path> exe;
        std::optional<Host> host;
    };
    // A row gives the identifier, the executable, both or neither, with the host expected.
    // RapidRAWx differs from a known identifier by one trailing letter and must stay unknown.
    // Bundle names are matched with regard to case, so "capture one.app" fails where "Capture One
    // 23.app" passes. The last row puts a byte that is not valid UTF-8 in the name, which has to
    // end in no host.
    const std::vector<Case> cases = {
        {"com.captureone.captureone16", std::nullopt, Host::CaptureOne},
        {"com.phaseone.captureone", std::nullopt, Host::CaptureOne},
        {"com.adobe.LightroomClassicCC7", std::nullopt, Host::LightroomClassic},
        {"com.adobe.lightroomCC", std::nullopt, Host::Lightroom},
        {"com.adobe.mas.lightroomCC", std::nullopt, Host::Lightroom},
        {"io.github.CyberTimon.RapidRAW", std::nullopt, Host::RapidRaw},
        {"io.github.CyberTimon.RapidRAWx", std::nullopt, std::nullopt},
        // Not by identifier (capital L), then by the bundle its executable is in.
        {"com.adobe.LightroomCC", std::nullopt, std::nullopt},
        {"com.adobe.LightroomCC", fs::path("/Applications/Adobe Lightroom.app/Contents/MacOS/x"), Host::Lightroom},
        {std::nullopt, fs::path("/Applications/Adobe Lightroom Classic.app/Contents/MacOS/x"), Host::LightroomClassic},
        {std::nullopt, fs::path("/Applications/Lightroom Classic 13.app/x"), Host::LightroomClassic},
        {std::nullopt, fs::path("/Applications/RapidRAW.app/Contents/MacOS/RapidRAW"), Host::RapidRaw},
        {std::nullopt, fs::path("/Applications/Capture One 23.app/Contents/MacOS/x"), Host::CaptureOne},
        {std::nullopt, fs::path("/Applications/capture one.app/Contents/MacOS/x"), std::nullopt},
        {std::nullopt, fs::path("/Applications/Adobe Lightroom 2.app/x"), std::nullopt},
        {std::nullopt, fs::path("/usr/bin/rapidraw"), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, fs::path(std::string("/Apps/Capture One\xff.app/x")), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::host::from_sender(c.id, c.exe), c.host)
            << (c.id ? *c.id : "-") << " " << (c.exe ? c.exe->native() : "-");
}

// The bundle is the outermost folder whose extension is .app in either case, so /A/Outer.APP wins
// over the Inner.app inside it. A longer extension such as .apps does not count, nor does a folder
// named just .app, and without a bundle the result is empty.
TEST(Host, ApplicationBundleOfAPath) {
    EXPECT_EQ(app::host::app_bundle("/Applications/RapidRAW.app/Contents/MacOS/RapidRAW"),
              fs::path("/Applications/RapidRAW.app"));
    EXPECT_EQ(app::host::app_bundle("/A/Outer.APP/Inner.app/x"), fs::path("/A/Outer.APP"));
    EXPECT_FALSE(app::host::app_bundle("/usr/bin/app"));
    EXPECT_FALSE(app::host::app_bundle("/opt/x.apps/y"));
    EXPECT_FALSE(app::host::app_bundle("/opt/.app/y"));
}

struct EditorCopy : ::testing::Test {
    // The file's modification time as the wall clock sees it.
    Clock::time_point written(const fs::path& path) {
        // Starts zeroed, so a failed stat, which is reported but does not stop the test, gives the
        // epoch rather than a stray time.
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
            seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    }
    fs::path make(const std::string& name) {
        const fs::path path = dir / name;
        testing_support::write_file(path, "x");
        return path;
    }
    fs::path dir = testing_support::fresh_dir("editor-copy");
};

TEST_F(EditorCopy, RapidRawCopiesAreFreshTiffsBesideTheirOriginal) {
    make("beach.jpg");
    fs::create_directories(dir / "dune.jpg");  // a folder does not count as an original
    struct Case {
        const char* name;
        bool copy;
    };
    // The name must be the original's stem, an underscore and a suffix. An accented letter and a
    // number in brackets pass, while a hyphen, an empty suffix or empty brackets fail. The
    // extension has to be a TIFF's, in either case. Dune has only a folder beside it and sea has
    // nothing, so neither has an original.
    const std::vector<Case> cases = {
        {"beach_edit.tiff", true}, {"beach_edit (3).tif", true}, {"beach_Edit2.TIF", true},
        {"beach_édit.tif", true},  {"beach_e-dit.tif", false},   {"beach.tif", false},
        {"_edit.tif", false},      {"beach_.tif", false},        {"beach_edit.jpg", false},
        {"beach_edit ().tif", false}, {"dune_edit.tif", false},  {"sea_edit.tif", false},
    };
    for (const Case& c : cases) {
        const fs::path path = make(c.name);
        const Clock::time_point t = written(path);
        // Passing a time one minute after the file's own fixes its age at 60 seconds, so only the
        // name and its neighbours decide the row.
        EXPECT_EQ(app::host::is_editor_copy(Host::RapidRaw, path, t + seconds(60)), c.copy) << c.name;
    }
    // Reuses the file the first row accepted at one minute old, so the next two refusals come from
    // age alone.
    const fs::path copy = dir / "beach_edit.tiff";
    const Clock::time_point t = written(copy);
    EXPECT_FALSE(app::host::is_editor_copy(Host::RapidRaw, copy, t + seconds(660)));  // 11 minutes old
    EXPECT_FALSE(app::host::is_editor_copy(Host::RapidRaw, copy, t - seconds(5)));    // from the future
    EXPECT_FALSE(app::host::is_editor_copy(Host::RapidRaw, dir / "gone_edit.tif", t));
}

TEST_F(EditorCopy, OtherEditorsSendOnlyCopies) {
    const fs::path any = make("IMG_0001.jpg");
    // A day old and with no original beside it, this photo would fail RapidRAW's rule, yet it
    // passes for the three editors below.
    const Clock::time_point long_after = written(any) + seconds(86400);
    for (Host h : {Host::CaptureOne, Host::LightroomClassic, Host::Lightroom})
        EXPECT_TRUE(app::host::is_editor_copy(h, any, long_after));
    EXPECT_FALSE(app::host::is_editor_copy(Host::None, any, long_after));
}

TEST(Host, ProductNamesAndStoredWords) {
    EXPECT_EQ(app::host::product_name(Host::LightroomClassic), "Lightroom Classic");
    EXPECT_EQ(app::host::product_name(Host::None), "");
    for (Host h : {Host::CaptureOne, Host::LightroomClassic, Host::Lightroom, Host::RapidRaw})
        EXPECT_EQ(app::host::from_word(app::host::word(h)), h);
}

}  // namespace
