#include "platform/desktop.hpp"

#include <dlfcn.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

#include "libraries/libraries.hpp"
#include "platform/main_queue.hpp"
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
    X(gtk_settings_get_default) \
    X(gtk_native_dialog_show) \
    X(gtk_native_dialog_destroy) \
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
    X(gtk_window_present) \
    X(gtk_widget_destroy) \
    X(gdk_pixbuf_loader_new) \
    X(gdk_pixbuf_loader_set_size) \
    X(gdk_pixbuf_loader_write) \
    X(gdk_pixbuf_loader_close) \
    X(gdk_pixbuf_loader_get_pixbuf) \
    X(g_object_set) \
    X(g_signal_connect_data) \
    X(g_main_depth) \
    X(g_timeout_add) \
    X(g_source_remove)

struct Gtk {
#define KAVRIK_GTK_FIELD(name) decltype(&::name) name = nullptr;
    KAVRIK_GTK_CALLS(KAVRIK_GTK_FIELD)
#undef KAVRIK_GTK_FIELD
};

// GTK opened and initialised once per process, or why not; without it no
// dialog is shown. GObject's calls come through GTK's handle, which finds
// them among its own libraries.
struct Loaded {
    const Gtk* calls = nullptr;
    DialogsMissing missing = DialogsMissing::Library;  // when `calls` is null
};
const Loaded& loaded() {
    static const Loaded ready = []() -> Loaded {
        void* library = ::dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (library == nullptr) return {};
        static Gtk calls;
#define KAVRIK_GTK_FIND(name) \
    calls.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
    if (calls.name == nullptr) return {};
        KAVRIK_GTK_CALLS(KAVRIK_GTK_FIND)
#undef KAVRIK_GTK_FIND
        if (!calls.gtk_init_check(nullptr, nullptr)) return {nullptr, DialogsMissing::Display};
        // A light dialog over the dark window would glare.
        if (GtkSettings* settings = calls.gtk_settings_get_default())
            calls.g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
        return {&calls};
    }();
    return ready;
}
const Gtk* gtk() { return loaded().calls; }

// The open picker with what it was asked for, and the open About dialog.
// Main thread only.
enum class Picking : std::uint8_t {
    Files,   // several files: `files` answers
    Folder,  // one folder: `one` answers
    Save,    // a file to write: `one` answers
};
struct Picker {
    GtkFileChooserNative* native = nullptr;
    Picking picking = Picking::Files;
    PathsAnswer files;
    PathAnswer one;
};
std::optional<Picker> g_picker;
GtkWidget* g_about = nullptr;
guint g_keep_alive = 0;  // the timer of keep_window_alive while dialogs are open

// A timer in GTK's main context. Run by take_events, it finds the window's
// loop running (depth 1). Deeper, GTK runs a modal loop of its own inside a
// dialog (the file chooser's "replace?" and error questions) and the
// window's loop waits on it: the window takes one turn from here.
gboolean keep_window_alive(gpointer) {
    if (const Gtk* g = gtk(); g != nullptr && g->g_main_depth() > 1) main_queue::turn();
    return G_SOURCE_CONTINUE;
}

// Between the window's events: GTK's own, a bounded number at a time so a
// busy dialog never starves the window. Once every dialog is gone and GTK
// has taken them off the screen, the poll ends.
void take_events() {
    const Gtk* g = gtk();
    if (g == nullptr) {
        main_queue::set_poll({});
        return;
    }
    for (int i = 0; i < 64 && g->gtk_events_pending(); ++i) g->gtk_main_iteration_do(FALSE);
    if (!g_picker && g_about == nullptr && !g->gtk_events_pending()) {
        main_queue::set_poll({});
        if (g_keep_alive != 0) g->g_source_remove(std::exchange(g_keep_alive, 0));
    }
}

void poll_dialogs() {
    if (!main_queue::polling()) main_queue::set_poll(take_events);
    const Gtk* g = gtk();
    if (g != nullptr && g_keep_alive == 0)
        g_keep_alive = g->g_timeout_add(guint(main_queue::POLL_PERIOD.count()), keep_window_alive, nullptr);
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
GtkFileChooser* chooser_of(GtkFileChooserNative* native) { return reinterpret_cast<GtkFileChooser*>(native); }
GtkNativeDialog* dialog_of(GtkFileChooserNative* native) { return reinterpret_cast<GtkNativeDialog*>(native); }

std::optional<fs::path> one_file(const Gtk& g, GtkFileChooserNative* native) {
    gchar* name = g.gtk_file_chooser_get_filename(chooser_of(native));
    if (name == nullptr) return std::nullopt;
    fs::path out(name);
    g_free(name);
    return out;
}

std::vector<fs::path> all_files(const Gtk& g, GtkFileChooserNative* native) {
    std::vector<fs::path> picked;
    GSList* names = g.gtk_file_chooser_get_filenames(chooser_of(native));
    for (GSList* it = names; it != nullptr; it = it->next) {
        picked.emplace_back(static_cast<const char*>(it->data));
        g_free(it->data);
    }
    g_slist_free(names);
    return picked;
}

void release(const Gtk& g, GtkFileChooserNative* native) {
    g.gtk_native_dialog_destroy(dialog_of(native));
    g_object_unref(native);
}

// The picker closed: its answer, after it is released, so an answer that
// opens the next picker finds none open.
void on_response(GtkNativeDialog*, gint response, gpointer) {
    const Gtk* g = gtk();
    if (g == nullptr || !g_picker) return;
    Picker picker = std::move(*g_picker);
    g_picker.reset();
    const bool accepted = response == GTK_RESPONSE_ACCEPT;
    std::optional<std::vector<fs::path>> files;
    std::optional<fs::path> one;
    if (accepted && picker.picking == Picking::Files) files = all_files(*g, picker.native);
    if (accepted && picker.picking != Picking::Files) one = one_file(*g, picker.native);
    release(*g, picker.native);
    switch (picker.picking) {
        case Picking::Files: picker.files(std::move(files)); break;
        case Picking::Folder:
        case Picking::Save: picker.one(std::move(one)); break;
    }
}

// A new picker, or none (and the answer given at once) without GTK or while
// another is open.
GtkFileChooserNative* open_picker(const std::string& title, GtkFileChooserAction action, Picker picker) {
    const Gtk* g = gtk();
    if (g == nullptr || g_picker) {
        switch (picker.picking) {
            case Picking::Files: picker.files(std::nullopt); break;
            case Picking::Folder:
            case Picking::Save: picker.one(std::nullopt); break;
        }
        return nullptr;
    }
    picker.native = g->gtk_file_chooser_native_new(title.c_str(), nullptr, action, nullptr, nullptr);
    g->g_signal_connect_data(picker.native, "response", G_CALLBACK(on_response), nullptr, nullptr, GConnectFlags(0));
    g_picker = std::move(picker);
    return g_picker->native;
}

void show_picker(const Gtk& g, GtkFileChooserNative* native, const std::optional<fs::path>& start) {
    if (start) g.gtk_file_chooser_set_current_folder(chooser_of(native), start->c_str());
    g.gtk_native_dialog_show(dialog_of(native));
    poll_dialogs();
}

bool on_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

void on_about_response(GtkDialog* dialog, gint, gpointer) {
    if (const Gtk* g = gtk()) g->gtk_widget_destroy(reinterpret_cast<GtkWidget*>(dialog));
}

void on_about_destroyed(GtkWidget* dialog, gpointer) {
    if (g_about == dialog) g_about = nullptr;
}

}  // namespace

void pick_files(const std::string& title, const std::string& filter_name, const std::vector<std::string>& extensions,
                const std::optional<fs::path>& start, PathsAnswer answer) {
    GtkFileChooserNative* native =
        open_picker(title, GTK_FILE_CHOOSER_ACTION_OPEN, Picker{nullptr, Picking::Files, std::move(answer), {}});
    if (native == nullptr) return;
    const Gtk& g = *gtk();
    g.gtk_file_chooser_set_select_multiple(chooser_of(native), TRUE);
    GtkFileFilter* filter = g.gtk_file_filter_new();
    g.gtk_file_filter_set_name(filter, filter_name.c_str());
    for (const std::string& ext : extensions) g.gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    g.gtk_file_chooser_add_filter(chooser_of(native), filter);  // the chooser owns it
    show_picker(g, native, start);
}

void pick_folder(const std::string& title, const std::optional<fs::path>& start, PathAnswer answer) {
    GtkFileChooserNative* native =
        open_picker(title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, Picker{nullptr, Picking::Folder, {}, std::move(answer)});
    if (native == nullptr) return;
    show_picker(*gtk(), native, start);
}

void pick_save(const std::string& title, const std::optional<fs::path>& start, const std::string& name,
               PathAnswer answer) {
    GtkFileChooserNative* native =
        open_picker(title, GTK_FILE_CHOOSER_ACTION_SAVE, Picker{nullptr, Picking::Save, {}, std::move(answer)});
    if (native == nullptr) return;
    const Gtk& g = *gtk();
    g.gtk_file_chooser_set_do_overwrite_confirmation(chooser_of(native), TRUE);
    // The folder before the name: setting the folder clears a typed name.
    if (start) g.gtk_file_chooser_set_current_folder(chooser_of(native), start->c_str());
    g.gtk_file_chooser_set_current_name(chooser_of(native), name.c_str());
    show_picker(g, native, std::nullopt);
}

std::optional<DialogsMissing> dialogs_missing() {
    const Loaded& l = loaded();
    if (l.calls != nullptr) return std::nullopt;
    return l.missing;
}

bool dialog_open() { return g_picker.has_value() || g_about != nullptr; }

void close_dialogs() {
    if (!dialog_open()) return;
    const Gtk* g = gtk();
    if (g == nullptr) return;
    if (g_picker) {
        GtkFileChooserNative* native = g_picker->native;
        g_picker.reset();
        release(*g, native);
    }
    if (g_about != nullptr) g->gtk_widget_destroy(g_about);
    if (g_keep_alive != 0) g->g_source_remove(std::exchange(g_keep_alive, 0));
    for (int i = 0; i < 64 && g->gtk_events_pending(); ++i) g->gtk_main_iteration_do(FALSE);
    main_queue::set_poll({});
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
    if (g_about != nullptr) {
        g->gtk_window_present(reinterpret_cast<GtkWindow*>(g_about));
        return;
    }
    GtkWidget* dialog = g->gtk_about_dialog_new();
    GtkAboutDialog* a = reinterpret_cast<GtkAboutDialog*>(dialog);
    g->gtk_about_dialog_set_program_name(a, about.name.c_str());
    g->gtk_about_dialog_set_version(a, about.version.c_str());
    g->gtk_about_dialog_set_copyright(a, about.rights.c_str());
    g->gtk_about_dialog_set_website(a, about.address.c_str());
    g->gtk_about_dialog_set_website_label(a, shown_address(about.address).c_str());
    g->gtk_about_dialog_set_comments(a, about.text.c_str());
    // The window's icon is 512 px: scaled as it is read, to a dialog's size.
    GdkPixbufLoader* loader = g->gdk_pixbuf_loader_new();
    g->gdk_pixbuf_loader_set_size(loader, ABOUT_ICON_PX, ABOUT_ICON_PX);
    if (g->gdk_pixbuf_loader_write(loader, about.icon.data(), about.icon.size(), nullptr) &&
        g->gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* icon = g->gdk_pixbuf_loader_get_pixbuf(loader)) g->gtk_about_dialog_set_logo(a, icon);
    } else {
        g->gdk_pixbuf_loader_close(loader, nullptr);
        g->gtk_about_dialog_set_logo_icon_name(a, "kavrik");
    }
    g_object_unref(loader);
    // Its close button and Escape answer with a response: the dialog goes.
    g->g_signal_connect_data(dialog, "response", G_CALLBACK(on_about_response), nullptr, nullptr, GConnectFlags(0));
    g->g_signal_connect_data(dialog, "destroy", G_CALLBACK(on_about_destroyed), nullptr, nullptr, GConnectFlags(0));
    g_about = dialog;
    g->gtk_window_present(reinterpret_cast<GtkWindow*>(dialog));
    poll_dialogs();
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
