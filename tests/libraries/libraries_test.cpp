// Libraries opened on first use: every table matches its library, a call made
// before the library is open still arrives with its arguments, and a library
// that cannot be had is an error that names it.
#include "libraries/libraries.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include "libraries/stubs.hpp"

namespace {

using libraries::Library;

TEST(Libraries, EveryTableOpensWithAllItsCalls) {
    for (const Library l : {Library::glib, Library::gobject, Library::gio, Library::glfw, Library::gl,
                            Library::freetype, Library::stb, Library::vulkan, Library::tiff, Library::exiv2,
                            Library::lcms2, Library::fftw, Library::png, Library::jpeg,
                            Library::icu, Library::zlib, Library::rsvg, Library::cairo, Library::curl, Library::x11}) {
        auto opened = libraries::open(l);
        EXPECT_TRUE(opened) << int(l) << ": " << (opened ? std::string() : opened.error());
    }
    EXPECT_TRUE(libraries::open_window());
}

TEST(Libraries, CallsGoToTheLibrary) {
    ASSERT_TRUE(libraries::open(Library::glib));
    EXPECT_EQ(g_ascii_toupper('k'), 'K');
    gchar* uri = g_filename_to_uri("/tmp/a b", nullptr, nullptr);
    ASSERT_NE(uri, nullptr);
    EXPECT_STREQ(uri, "file:///tmp/a%20b");
    g_free(uri);
    ASSERT_TRUE(libraries::open(Library::vulkan));
    EXPECT_NE(vkGetInstanceProcAddr(VK_NULL_HANDLE, "vkCreateInstance"), nullptr);
}

// In a fresh process, where nothing has opened GLib yet: the first call opens
// it on the way and keeps its three arguments.
TEST(Libraries, FirstCallOpensTheLibrary) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            gchar* uri = g_filename_to_uri("/tmp/x y", nullptr, nullptr);
            const bool right = uri != nullptr && std::strcmp(uri, "file:///tmp/x%20y") == 0;
            std::_Exit(right ? 42 : 1);
        },
        ::testing::ExitedWithCode(42), "");
}

TEST(Libraries, LoadFindsEveryCallOrNone) {
    struct Case {
        const char* soname;
        const char* names;
        std::size_t count;
        const char* error;  // null: loads
    };
    const Case cases[] = {
        {"libm.so.6", "cos\0sin\0", 2, nullptr},
        {"libm.so.6", "cos\0kavrik_no_such_call\0", 2, "libm.so.6 has no kavrik_no_such_call"},
        {"libkavrik-absent.so.9", "cos\0", 1, "libkavrik-absent.so.9 cannot be opened: "},
    };
    for (const Case& c : cases) {
        void* slots[2] = {nullptr, nullptr};
        auto error = libraries::load(libraries::Table{c.soname, c.names, c.count, slots});
        if (c.error == nullptr) {
            EXPECT_FALSE(error) << *error;
            EXPECT_EQ(slots[0], ::dlsym(RTLD_DEFAULT, "cos"));
            EXPECT_EQ(slots[1], ::dlsym(RTLD_DEFAULT, "sin"));
        } else {
            ASSERT_TRUE(error) << c.soname;
            EXPECT_EQ(error->rfind(c.error, 0), 0u) << *error;
            EXPECT_EQ(slots[0], nullptr) << "a library that lacks a call fills no slot";
        }
    }
}

}  // namespace
