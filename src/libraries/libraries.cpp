/*
 * Opens shared libraries on demand and fills the slots their stubs jump through. An early open()
 * and a stub's first call meet in the same place: open() runs load() once per library and keeps
 * its outcome in that library's State. A stub with an empty slot enters the assembly resolver,
 * which calls kavrik_library_open with the address of the slot array; that address tells which
 * library is meant. After success the resolver jumps through the slot just filled, while a failure
 * ends the process, so code that can go on without a library must call open() first.
 */
#include "libraries/libraries.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "libraries/stubs.hpp"

namespace libraries {

// Each of these is defined by KAVRIK_LIBRARY_TABLE in the library's own source file, with the name
// pasted together from its key.
Table glib_table();
Table gobject_table();
Table gio_table();
Table glfw_table();
Table gl_table();
Table freetype_table();
Table stb_table();
Table vulkan_table();
Table tiff_table();
Table exiv2_table();
Table lcms2_table();
Table fftw_table();
Table png_table();
Table jpeg_table();
Table icu_table();
Table zlib_table();
Table rsvg_table();
Table cairo_table();
Table curl_table();
Table x11_table();

namespace {

// The size of this list is also the size of the state array, and the resolver searches it. A
// library left out would have its stubs end the process, and the highest enumerator would index
// past the states.
constexpr std::array all = {Library::glib,     Library::gobject, Library::gio,    Library::glfw,
                            Library::gl,       Library::freetype, Library::stb,   Library::vulkan,
                            Library::tiff,     Library::exiv2,    Library::lcms2, Library::fftw,
                            Library::png,      Library::jpeg,     Library::icu,   Library::zlib,
                            Library::rsvg,     Library::cairo,    Library::curl,   Library::x11};

// Without a default case the compiler can warn when an enumerator has no table.
Table table(Library library) {
    switch (library) {
        case Library::glib: return glib_table();
        case Library::gobject: return gobject_table();
        case Library::gio: return gio_table();
        case Library::glfw: return glfw_table();
        case Library::gl: return gl_table();
        case Library::freetype: return freetype_table();
        case Library::stb: return stb_table();
        case Library::vulkan: return vulkan_table();
        case Library::tiff: return tiff_table();
        case Library::exiv2: return exiv2_table();
        case Library::lcms2: return lcms2_table();
        case Library::fftw: return fftw_table();
        case Library::png: return png_table();
        case Library::jpeg: return jpeg_table();
        case Library::icu: return icu_table();
        case Library::zlib: return zlib_table();
        case Library::rsvg: return rsvg_table();
        case Library::cairo: return cairo_table();
        case Library::curl: return curl_table();
        case Library::x11: return x11_table();
    }
    // Reached only with a value that is no enumerator.
    return glib_table();
}

// An empty error means success only after the flag has been run; before that it says nothing.
struct State {
    std::once_flag once;
    std::optional<std::string> error;
};

// Being a local static, the array is built on first use, under the language's own lock, so a call
// made during static initialisation finds it ready.
State& state(Library library) {
    static std::array<State, all.size()> states;
    return states[std::size_t(library)];
}

}  // namespace

std::optional<std::string> load(const Table& t) {
    // RTLD_NOW makes the library's unresolved functions fail here, not in a later call. RTLD_LOCAL
    // keeps its symbols from serving other libraries. On success the handle is never closed,
    // because the slots point into the mapping.
    void* handle = ::dlopen(t.soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        return std::string(t.soname) + " cannot be opened" + (why != nullptr ? std::string(": ") + why : std::string());
    }
    // Every call is found before any slot is filled: a library that lacks one
    // is not used at all.
    std::vector<void*> found(t.count);
    const char* name = t.names;
    // Steps over one name and its terminator: cairo_create has 12 characters, so 13 bytes on
    // begins cairo_destroy.
    for (std::size_t i = 0; i < t.count; ++i, name += std::strlen(name) + 1) {
        found[i] = ::dlsym(handle, name);
        if (found[i] == nullptr) {
            ::dlclose(handle);
            return std::string(t.soname) + " has no " + name;
        }
    }
    // Other threads may be running stubs meanwhile. One that still sees an empty slot goes to the
    // resolver and waits in open(); one that sees a filled slot can jump at once.
    for (std::size_t i = 0; i < t.count; ++i) __atomic_store_n(&t.slots[i], found[i], __ATOMIC_RELEASE);
    return std::nullopt;
}

util::Result<void, std::string> open(Library library) {
    State& s = state(library);
    // Threads that arrive during loading wait here, then read the finished error, which is not
    // written again. A failed load counts as done and is not retried; an exception such as
    // std::bad_alloc leaves the flag unset, so the next call tries again.
    std::call_once(s.once, [&] {
        s.error = load(table(library));
    });
    if (s.error) return util::fail(*s.error);
    return {};
}

util::Result<void, std::string> open_window() {
    // Stops at the first failure; the libraries opened before it stay open, and asking for them
    // again costs only the flag check.
    for (const Library l : {Library::glfw, Library::gl, Library::freetype, Library::stb}) {
        auto opened = open(l);
        if (!opened) return opened;
    }
    return {};
}

}  // namespace libraries

// Reached from a stub whose slot is still empty, with the library's first slot.
// Callers that can report a missing library open it beforehand; here the run can
// only end, with the reason, since the call cannot be made.
extern "C" __attribute__((visibility("hidden"))) void kavrik_library_open(void** slots) noexcept {
    for (const libraries::Library l : libraries::all) {
        if (libraries::table(l).slots != slots) continue;
        auto opened = libraries::open(l);
        if (opened) return;
        const std::string line = "kavrik: " + opened.error() + "\n";
        // The result is dropped because the process ends either way; std::_Exit then skips
        // destructors and exit handlers.
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
        std::_Exit(1);
    }
    // No table owns this slot array, so there is no library to name in a message.
    std::_Exit(1);
}

// Keeps every argument register (general and vector, and al for variadic
// calls), opens the library, and jumps to the call the stub stood for.
asm(R"(
.pushsection .text
.globl kavrik_library_resolve
.hidden kavrik_library_resolve
.type kavrik_library_resolve, @function
.p2align 4
kavrik_library_resolve:
.cfi_startproc
    pushq %rbp
.cfi_def_cfa_offset 16
.cfi_offset %rbp, -16
    movq %rsp, %rbp
.cfi_def_cfa_register %rbp
    pushq %r11
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    subq $128, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movq %r10, %rdi
    call kavrik_library_open
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $128, %rsp
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    popq %r11
    popq %rbp
.cfi_def_cfa %rsp, 8
    jmpq *(%r11)
.cfi_endproc
.size kavrik_library_resolve, .-kavrik_library_resolve
.popsection
)");
