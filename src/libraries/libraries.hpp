#pragma once
// Shared libraries that only some runs need (the window's, the GPU's, GLib's,
// the image codecs', Exiv2, Little CMS, FFTW, ICU, librsvg, cairo and libcurl) are opened on first use
// instead of at start: linked, every command-line run and agent server mapped
// and relocated some forty of them before doing anything. Callers keep calling
// the library's own functions through its own headers; the library is opened
// by the first call, or beforehand by open(), which is where a missing library
// becomes an error the caller can report.
#include <string>

#include "util/result.hpp"

namespace libraries {

enum class Library {
    glib,      // libglib-2.0.so.0
    gobject,   // libgobject-2.0.so.0
    gio,       // libgio-2.0.so.0
    glfw,      // libglfw.so.3
    gl,        // libGL.so.1
    freetype,  // libfreetype.so.6
    stb,       // libstb.so.0
    vulkan,    // libvulkan.so.1
    tiff,      // libtiff.so.6
    exiv2,     // libexiv2.so.27
    lcms2,     // liblcms2.so.2
    fftw,      // libfftw3.so.3
    png,       // libpng16.so.16
    jpeg,      // libjpeg.so.62
    icu,       // libicuuc.so.72
    zlib,      // libz.so.1
    rsvg,      // librsvg-2.so.2
    cairo,     // libcairo.so.2
    curl,      // libcurl.so.4
    x11,       // libX11.so.6 (the secondary windows' hints to the window manager)
};

// Opens the library once per process and finds every call the program makes
// into it. The error names the library and what is missing; it is the same on
// every later call.
util::Result<void, std::string> open(Library library);

// The libraries the window draws with (GLFW, OpenGL, FreeType, stb).
util::Result<void, std::string> open_window();

}  // namespace libraries
