/*
 * Feeds files to the app as the system would, with a sender on each, and checks where they land.
 * Style files open the pending style import at once; photos go into the adding queue and reach the
 * session only as polling goes on. So a test routes or delivers, calls settle() and then reads
 * photos(). A photo gets a host when the sender's executable, or the process named in via, is a
 * known photo editor.
 */
#include "app/commands/open_documents.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/commands/adding.hpp"
#include "app/fake_platform.hpp"
#include "i18n/i18n.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using app::host::Host;
using platform::Opened;
using platform::Sender;

Sender from(std::string executable) {
    Sender s;
    s.executable = fs::path(std::move(executable));
    return s;
}

const Sender FILE_MANAGER = from("/usr/bin/nautilus");
const Sender LIGHTROOM = from("/Apps/Adobe Lightroom Classic.app/Contents/MacOS/Adobe Lightroom Classic");

struct OpenEvents : ::testing::Test {
    void SetUp() override { i18n::set_language(i18n::Lang::English); }
    fs::path make(const std::string& name) {
        testing_support::write_file(dir / name, "x");
        // canonical() fails on a path that does not exist, so the file is written first.
        return fs::canonical(dir / name);
    }
    void settle() {
        // At most 500 rounds of 5 ms, about 2.5 s plus the polling itself. A failed ASSERT leaves
        // only settle(); the caller's next checks still run.
        for (int i = 0; i < 500 && !app.adding.idle(); ++i) {
            app::adding::poll(app);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(app.adding.idle());
    }
    // Each photo's file name and its host ("-" for none), in list order.
    std::vector<std::string> photos() const {
        std::vector<std::string> out;
        for (const auto* p : app.session.list())
            out.push_back(p->name() + " " + (p->host ? std::string(app::host::product_name(p->host->kind)) : "-"));
        return out;
    }

    fs::path dir = testing_support::fresh_dir("open-events");
    app::State app;
    testing_support::FakePlatform platform;
};

TEST_F(OpenEvents, StyleFilesAreImportedAndPhotosAddedInOneAddition) {
    const fs::path a = make("a.jpg"), b = make("b.jpg"), warm = make("Warm.kvstyle");
    app::open_documents::route(app, platform, {{a, FILE_MANAGER}, {warm, FILE_MANAGER}, {b, FILE_MANAGER}});
    ASSERT_TRUE(app.styles.import);
    EXPECT_EQ(app.styles.import->errors.size(), 1u);  // "x" is no style
    // The addition may have left the queue and be running already, so both are counted: 1 + 0 or 0
    // + 1, where two separate additions would give 2.
    ASSERT_EQ(app.adding.queue.size() + (app.adding.running ? 1 : 0), 1u);
    settle();
    EXPECT_EQ(photos(), (std::vector<std::string>{"a.jpg -", "b.jpg -"}));
}

TEST_F(OpenEvents, AnEditorsCopiesAreHandOversAndTheSameFileFromAFileManagerIsNot) {
    const fs::path one = make("one_edit.tif"), two = make("two_edit.tif"), plain = make("plain.tif");
    // The editor is known by the sender itself, or by the process behind it.
    Sender behind = FILE_MANAGER;
    behind.via = LIGHTROOM;
    app::open_documents::route(app, platform, {{one, LIGHTROOM}, {two, behind}, {plain, FILE_MANAGER}});
    settle();
    // The list is in name order.
    EXPECT_EQ(photos(), (std::vector<std::string>{"one_edit.tif Lightroom Classic", "plain.tif -",
                                                  "two_edit.tif Lightroom Classic"}));
    // Place 2 is two_edit.tif, so this editor came from via. The host keeps the .app folder, not
    // the executable below it.
    EXPECT_EQ(app.session.list()[2]->host->app, fs::path("/Apps/Adobe Lightroom Classic.app"));
}

TEST_F(OpenEvents, TheFrameTakesWhatWasDelivered) {
    const fs::path a = make("a.jpg");
    platform::deliver({a}, FILE_MANAGER);
    app::open_documents::take(app, platform);
    settle();
    EXPECT_EQ(photos(), std::vector<std::string>{"a.jpg -"});
    // deliver() fills a store outside the fixture, and take() has to leave it empty, or the same
    // file would be routed again.
    EXPECT_TRUE(platform::take_opened().empty());
}

TEST_F(OpenEvents, LaunchPathsAreRoutedAsFilesFromTheLaunchingProgram) {
    const fs::path a = make("a.jpg"), warm = make("Warm.kvstyle");
    app::open_documents::launched(app, platform, {a.string(), warm.string()});
    ASSERT_TRUE(app.styles.import);
    EXPECT_EQ(app.styles.import->errors.size(), 1u);  // "x" is no style
    settle();
    EXPECT_EQ(photos(), std::vector<std::string>{"a.jpg -"});  // the test's parent is no photo editor
}

}  // namespace
