// The accessibility record file that tests driving the live window read:
// it is written after every frame, even one that changed nothing, and ends
// with the frame's number and whether input waits for the next frame, which
// is how such a test knows its event has been taken in.
#include "window/access_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sandbox.hpp"

namespace window {
namespace {

std::string last_line(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);  // npos + 1 is 0: a text of one line
}

TEST(AccessFile, EveryFrameIsWrittenWholeWithItsNumberAndWhatWaits) {
    const std::filesystem::path path = testing_support::fresh_dir("access") / "record.txt";
    AccessFile file(path);
    AccessTree tree;
    AccessNode& n = tree.add(7, Role::Slider, Rect{{1.0f, 2.0f}, {30.0f, 12.0f}});
    n.label = "Halation";
    n.value = "40%";

    file.write(tree, false);
    const std::string first = testing_support::read_file(path);
    EXPECT_EQ(first.rfind("node\t7\t", 0), 0u) << first;
    EXPECT_NE(first.find("\tHalation\t40%\t"), std::string::npos) << first;
    EXPECT_EQ(last_line(first), "frame\t1\t0");

    // The same tree again: a frame all the same, with input held back.
    file.write(tree, true);
    const std::string second = testing_support::read_file(path);
    EXPECT_EQ(last_line(second), "frame\t2\t1");
    EXPECT_EQ(second.substr(0, second.rfind("frame\t")), first.substr(0, first.rfind("frame\t")))
        << "only the frame line differs";

    file.write(tree, false);
    EXPECT_EQ(last_line(testing_support::read_file(path)), "frame\t3\t0");
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part")) << "the file is renamed into place";
}

}  // namespace
}  // namespace window
