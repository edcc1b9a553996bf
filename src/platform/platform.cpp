/*
 * Wraps GIO's trash call and sysconf, turning their failures into an error text or 0.
 */
#include "platform/platform.hpp"

#include <unistd.h>

#include <gio/gio.h>

#include "libraries/libraries.hpp"

namespace platform {

util::Result<void, std::string> trash(const std::filesystem::path& path) {
    if (auto gio = libraries::open(libraries::Library::gio); !gio) return gio;
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    gboolean done = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (done) return {};
    // The text is copied out before g_error_free releases it.
    std::string message = error != nullptr ? error->message : "the file could not be moved to the Trash";
    if (error != nullptr) g_error_free(error);
    return util::fail(std::move(message));
}

util::Result<void, std::string> activate(const std::filesystem::path&) {
    return util::fail(std::string("this desktop does not let one program bring another to the front"));
}

std::uint64_t physical_memory() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 for a value it cannot tell, which must not reach the unsigned product.
    if (pages <= 0 || page_size <= 0) return 0;
    // Widened before multiplying: 4194304 pages of 4096 bytes make 17179869184, more than 32 bits
    // hold.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace platform
