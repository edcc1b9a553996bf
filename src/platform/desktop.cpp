#include "platform/desktop.hpp"

#include <dlfcn.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "libraries/libraries.hpp"
#include "util/text.hpp"

namespace platform {

namespace {

// GTK and what it stands on (GDK, cairo, pango, the X and Wayland clients...)
// are some fifty libraries. Linked, every command-line run paid about 40 ms
// to map and relocate them; opened here, only a window that shows a dialog does.
#define KAVRIK_GTK_CALLS(X) \
    X(gtk_init_check) \
    X(gtk_events_pending) \
    X(gtk_main_iteration_do) \
    X(gtk_native_dialog_run) \
    X(gtk_file_chooser_native_new) \
    X(gtk_file_chooser_get_filename) \
    X(gtk_file_chooser_get_filenames) \
    X(gtk_file_chooser_set_current_folder) \
    X(gtk_file_chooser_set_current_name) \
    X(gtk_file_chooser_set_select_multiple) \
    X(gtk_file_chooser_set_do_overwrite_confirmation) \
    X(gtk_file_chooser_add_filter) \
    X(gtk_file_filter_new) \
    X(gtk_file_filter_set_name) \
    X(gtk_file_filter_add_pattern) \
    X(gtk_about_dialog_new) \
    X(gtk_about_dialog_set_program_name) \
    X(gtk_about_dialog_set_version) \
    X(gtk_about_dialog_set_copyright) \
    X(gtk_about_dialog_set_website) \
    X(gtk_about_dialog_set_website_label) \
    X(gtk_about_dialog_set_comments) \
    X(gtk_about_dialog_set_logo) \
    X(gtk_about_dialog_set_logo_icon_name) \
    X(gtk_dialog_run) \
    X(gtk_widget_destroy) \
    X(gdk_pixbuf_loader_new) \
    X(gdk_pixbuf_loader_write) \
    X(gdk_pixbuf_loader_close) \
    X(gdk_pixbuf_loader_get_pixbuf)

struct Gtk {
#define KAVRIK_GTK_FIELD(name) decltype(&::name) name = nullptr;
    KAVRIK_GTK_CALLS(KAVRIK_GTK_FIELD)
#undef KAVRIK_GTK_FIELD
};

// GTK opened and initialised once per process; null without the library or
// a display, and then no dialog is shown.
const Gtk* gtk() {
    static const Gtk* const ready = []() -> const Gtk* {
        void* library = ::dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (library == nullptr) return nullptr;
        static Gtk calls;
#define KAVRIK_GTK_FIND(name) \
    calls.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
    if (calls.name == nullptr) return nullptr;
        KAVRIK_GTK_CALLS(KAVRIK_GTK_FIND)
#undef KAVRIK_GTK_FIND
        if (!calls.gtk_init_check(nullptr, nullptr)) return nullptr;
        return &calls;
    }();
    return ready;
}

// Lets GTK take the closed dialog off the screen.
void settle(const Gtk& g) {
    while (g.gtk_events_pending()) g.gtk_main_iteration_do(FALSE);
}

// "*.[jJ][pP][gG]": patterns match case by case.
std::string any_case_pattern(std::string_view extension) {
    std::string out = "*.";
    for (char c : extension) {
        const char lower = char(g_ascii_tolower(c));
        const char upper = char(g_ascii_toupper(c));
        if (lower == upper) {
            out += c;
        } else {
            out += '[';
            out += lower;
            out += upper;
            out += ']';
        }
    }
    return out;
}

// The casts are plain: GTK's checked cast macros would call its type
// functions, which are not linked.
struct Chooser {
    const Gtk& g;
    GtkFileChooserNative* native;
    ~Chooser() {
        g_object_unref(native);
        settle(g);
    }
    GtkFileChooser* chooser() const { return reinterpret_cast<GtkFileChooser*>(native); }
    bool run() const { return g.gtk_native_dialog_run(reinterpret_cast<GtkNativeDialog*>(native)) == GTK_RESPONSE_ACCEPT; }
};

std::optional<fs::path> one_file(const Chooser& c) {
    gchar* name = c.g.gtk_file_chooser_get_filename(c.chooser());
    if (name == nullptr) return std::nullopt;
    fs::path out(name);
    g_free(name);
    return out;
}

void start_in(const Chooser& c, const std::optional<fs::path>& start) {
    if (start) c.g.gtk_file_chooser_set_current_folder(c.chooser(), start->c_str());
}

bool on_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

}  // namespace

std::optional<std::vector<fs::path>> pick_files(const std::string& title, const std::string& filter_name,
                                                const std::vector<std::string>& extensions,
                                                const std::optional<fs::path>& start) {
    const Gtk* g = gtk();
    if (g == nullptr) return std::nullopt;
    Chooser c{*g, g->gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr)};
    g->gtk_file_chooser_set_select_multiple(c.chooser(), TRUE);
    GtkFileFilter* filter = g->gtk_file_filter_new();
    g->gtk_file_filter_set_name(filter, filter_name.c_str());
    for (const std::string& ext : extensions) g->gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    g->gtk_file_chooser_add_filter(c.chooser(), filter);  // the chooser owns it
    start_in(c, start);
    if (!c.run()) return std::nullopt;
    std::vector<fs::path> picked;
    GSList* names = g->gtk_file_chooser_get_filenames(c.chooser());
    for (GSList* it = names; it != nullptr; it = it->next) {
        picked.emplace_back(static_cast<const char*>(it->data));
        g_free(it->data);
    }
    g_slist_free(names);
    return picked;
}

std::optional<fs::path> pick_folder(const std::string& title, const std::optional<fs::path>& start) {
    const Gtk* g = gtk();
    if (g == nullptr) return std::nullopt;
    Chooser c{*g, g->gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr,
                                          nullptr)};
    start_in(c, start);
    if (!c.run()) return std::nullopt;
    return one_file(c);
}

std::optional<fs::path> pick_save(const std::string& title, const std::optional<fs::path>& start,
                                  const std::string& name) {
    const Gtk* g = gtk();
    if (g == nullptr) return std::nullopt;
    Chooser c{*g, g->gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr)};
    g->gtk_file_chooser_set_do_overwrite_confirmation(c.chooser(), TRUE);
    start_in(c, start);
    g->gtk_file_chooser_set_current_name(c.chooser(), name.c_str());
    if (!c.run()) return std::nullopt;
    return one_file(c);
}

std::string shown_address(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    while (address.substr(0, scheme.size()) == scheme) address.remove_prefix(scheme.size());
    return std::string(address);
}

void show_about(const About& about) {
    if (!on_main_thread()) return;
    const Gtk* g = gtk();
    if (g == nullptr) return;
    GtkWidget* dialog = g->gtk_about_dialog_new();
    GtkAboutDialog* a = reinterpret_cast<GtkAboutDialog*>(dialog);
    g->gtk_about_dialog_set_program_name(a, about.name.c_str());
    g->gtk_about_dialog_set_version(a, about.version.c_str());
    g->gtk_about_dialog_set_copyright(a, about.rights.c_str());
    g->gtk_about_dialog_set_website(a, about.address.c_str());
    g->gtk_about_dialog_set_website_label(a, shown_address(about.address).c_str());
    g->gtk_about_dialog_set_comments(a, about.text.c_str());
    GdkPixbufLoader* loader = g->gdk_pixbuf_loader_new();
    if (g->gdk_pixbuf_loader_write(loader, about.icon.data(), about.icon.size(), nullptr) &&
        g->gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* icon = g->gdk_pixbuf_loader_get_pixbuf(loader)) g->gtk_about_dialog_set_logo(a, icon);
    } else {
        g->gdk_pixbuf_loader_close(loader, nullptr);
        g->gtk_about_dialog_set_logo_icon_name(a, "kavrik");
    }
    g_object_unref(loader);
    g->gtk_dialog_run(reinterpret_cast<GtkDialog*>(dialog));
    g->gtk_widget_destroy(dialog);
    settle(*g);
}

void note_recent(const fs::path& path) {
    // The desktop's list is recently-used.xbel in the data folder; GLib's
    // bookmark file reads and rewrites it whole (temporary and rename), with
    // no main loop needed.
    if (!libraries::open(libraries::Library::gio)) return;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return;
    const fs::path list = fs::path(g_get_user_data_dir()) / "recently-used.xbel";
    GBookmarkFile* bookmarks = g_bookmark_file_new();
    GError* error = nullptr;
    // A list that exists but does not read is left alone rather than
    // replaced by one holding only this file.
    if (!g_bookmark_file_load_from_file(bookmarks, list.c_str(), &error) &&
        !g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
        g_error_free(error);
        g_bookmark_file_free(bookmarks);
        g_free(uri);
        return;
    }
    if (error != nullptr) g_error_free(error);
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
    gchar* mime = type != nullptr ? g_content_type_get_mime_type(type) : nullptr;
    g_bookmark_file_set_mime_type(bookmarks, uri, mime != nullptr ? mime : "application/octet-stream");
    g_bookmark_file_add_application(bookmarks, uri, "Kavrik", "kavrik %u");
    std::error_code ec;
    fs::create_directories(list.parent_path(), ec);
    g_bookmark_file_to_file(bookmarks, list.c_str(), nullptr);
    g_free(mime);
    g_free(type);
    g_bookmark_file_free(bookmarks);
    g_free(uri);
}

}  // namespace platform
