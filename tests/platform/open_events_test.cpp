/*
 * Checks how files handed over by the desktop reach the window, how the sending program is
 * identified, and two desktop helpers: the address shown in About and the recent documents list.
 * Deliveries go into a shared queue that take_opened() empties, so each test must take what it
 * delivered.
 */
#include "platform/open_events.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/desktop.hpp"

namespace {

namespace fs = std::filesystem;

TEST(OpenEvents, DeliveredFilesWaitInOrderAndWakeTheWindowOnce) {
    int wakes = 0;
    platform::set_wake([&] { ++wakes; });
    platform::Sender sender;
    sender.executable = fs::path("/usr/bin/nautilus");
    platform::deliver({"/p/a.jpg", "/p/b.jpg", "/p/c.kvstyle"}, sender);
    // One wake for the whole delivery of three files, not one per file.
    EXPECT_EQ(wakes, 1);

    const std::vector<platform::Opened> opened = platform::take_opened();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].path, "/p/a.jpg");
    EXPECT_EQ(opened[2].path, "/p/c.kvstyle");
    for (const platform::Opened& o : opened) EXPECT_EQ(o.sender, sender);
    EXPECT_TRUE(platform::take_opened().empty());

    platform::deliver({}, sender);  // nothing to deliver: nobody is woken
    EXPECT_EQ(wakes, 1);
    // Without a wake function the files are still queued and can be taken later.
    platform::set_wake({});
    platform::deliver({"/p/d.jpg"}, sender);
    EXPECT_EQ(platform::take_opened().size(), 1u);
}

TEST(OpenEvents, TheLaunchingProcessIsTheSender) {
    const auto self = platform::executable_of(::getpid());
    ASSERT_TRUE(self);
    // The name of the test binary itself; renaming the build target breaks this line.
    EXPECT_EQ(self->filename(), "kavrik_base_tests");
    EXPECT_FALSE(platform::executable_of(-5));
    const platform::Sender sender = platform::launching_sender();
    EXPECT_FALSE(sender.bundle_id);
    EXPECT_FALSE(sender.via);
    // The parent id is 1 once the real parent has ended and init has adopted this process, so an
    // executable is expected only above that.
    if (::getppid() > 1) {
        EXPECT_TRUE(sender.executable);
    }
}

TEST(Desktop, AboutShowsTheAddressWithoutItsScheme) {
    EXPECT_EQ(platform::shown_address("https://kavrik.app"), "kavrik.app");
    // The https prefix is removed even when it is repeated, while http stays visible.
    EXPECT_EQ(platform::shown_address("https://https://x.org/a"), "x.org/a");
    EXPECT_EQ(platform::shown_address("http://x.org"), "http://x.org");
}

// Reads at most 65536 bytes, and gives an empty string when the file cannot be opened.
std::string read_all(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return {};
    std::string text(1 << 16, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

TEST(Desktop, RecentDocumentsGoToTheDesktopList) {
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);  // the test sandbox's
    const fs::path list = fs::path(data) / "recently-used.xbel";
    // Starts without a list, so the first note has to create it.
    fs::remove(list);
    platform::note_recent("/p/a photo.jpg");
    platform::note_recent("/p/b.jpg");
    const std::string text = read_all(list);
    EXPECT_NE(text.find("file:///p/a%20photo.jpg"), std::string::npos);
    EXPECT_NE(text.find("file:///p/b.jpg"), std::string::npos);

    // A list the desktop wrote in a form we cannot read is never replaced.
    const std::string foreign = "<?xml version=\"1.0\"?>\n<xbel><bookmark href=\"file:///x\"";
    std::FILE* f = std::fopen(list.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(foreign.data(), 1, foreign.size(), f);
    std::fclose(f);
    platform::note_recent("/p/c.jpg");
    EXPECT_EQ(read_all(list), foreign);
}

}  // namespace
