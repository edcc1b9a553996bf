// What a run maps before it starts working: the libraries that only the
// window, the GPU, GLib's helpers, image codecs, metadata, colour profiles or
// halation's transforms or the problem reports need are opened when used.
#include <string>

#include <gtest/gtest.h>

#include "e2e/run_kavrik.hpp"

namespace {

TEST(Start, MapsNoLibraryOpenedOnFirstUse) {
    // The dynamic loader lists what it maps and stops there.
    e2e::Run run = e2e::kavrik({"--help"}, {.cwd = {}, .env = {{"LD_TRACE_LOADED_OBJECTS", "1"}}});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.out.find("libc.so"), std::string::npos) << run.out;
    for (const char* library : {"libglfw", "libGL", "libX11", "libvulkan", "libfreetype", "libstb", "libglib",
                                "libgobject", "libgio", "libheif", "libgtk", "libtiff", "libexiv2",
                                "liblcms2", "libfftw3", "libpng", "libjpeg", "libicu", "libcurl", "libssl", "libgnutls"}) {
        EXPECT_EQ(run.out.find(library), std::string::npos) << library << " is mapped at start:\n" << run.out;
    }
}

}  // namespace
