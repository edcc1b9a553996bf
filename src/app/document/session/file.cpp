// session.toml: the visible photos in list order with their file, stock,
// seed, style, hand-over record and settings, then which are selected.
//
//   selected = [ 0, 2 ]
//   primary = 2
//
//   [[photos]]
//   path = "/photos/a.jpg"
//   stock = "portra400"
//   seed = 1234
//   settings = "version = 1\nname = \"session\"\n..."
//
// toml++ reads it; the writer below keeps the keys in this order (toml++
// would sort them). Reading is lenient element by element: an element
// without a usable path or a known stock is skipped, other bad values fall
// back to defaults.
#include "app/document/session/file.hpp"

#include <fmt/format.h>

#include <limits>

#include "app/document/session/session.hpp"
#include "file/file.hpp"
#include "style/style.hpp"
#include "util/text.hpp"

namespace app::session::file {

// For example, the two bytes 47 and 255 are not valid UTF-8, so the key "path" yields path_bytes
// with [47, 255].
void put_path(style::Table& table, std::string_view key, const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (util::text::valid_utf8(bytes)) {
        table.set(key, style::Value(bytes));
        return;
    }
    style::Array list;
    list.reserve(bytes.size());
    // Read as unsigned: a signed char would turn 255 into -1, which get_path refuses.
    for (unsigned char b : bytes) list.emplace_back(static_cast<std::int64_t>(b));
    table.set(fmt::format("{}_bytes", key), style::Value(std::move(list)));
}

std::optional<std::filesystem::path> get_path(const toml::table& table, std::string_view key) {
    std::string bytes;
    if (const auto* text = table.get_as<std::string>(key)) {
        bytes = text->get();
    } else if (const auto* list = table.get_as<toml::array>(fmt::format("{}_bytes", key))) {
        bytes.reserve(list->size());
        for (const toml::node& element : *list) {
            const auto* n = element.as_integer();
            // One bad element refuses the whole path, since dropping it would name another file.
            if (!n || n->get() < 0 || n->get() > 255) return std::nullopt;
            bytes += static_cast<char>(static_cast<unsigned char>(n->get()));
        }
    } else {
        return std::nullopt;
    }
    // Checked for both forms, as a TOML string can hold an escaped NUL too.
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(std::move(bytes));
}

}  // namespace app::session::file

namespace app::session {

namespace {

// The position an element of `selected` or `primary` names: an integer
// position of an accepted element, or a string: the first visible photo
// with that path.
std::optional<PhotoId> named(const Session& s, const toml::node& node, const std::vector<std::optional<PhotoId>>& made) {
    // `made` has one slot for each element of the photos array, skipped ones included, so a
    // position counts elements as the file lists them. A skipped element's slot is empty and names
    // nothing.
    if (const auto* n = node.as_integer()) {
        const std::int64_t at = n->get();
        if (at < 0 || static_cast<std::uint64_t>(at) >= made.size()) return std::nullopt;
        return made[static_cast<std::size_t>(at)];
    }
    if (const auto* text = node.as_string()) {
        const fs::path wanted(text->get());
        for (const Photo& p : s.photos)
            if (p.visible() && ::file::same_path(p.path, wanted)) return p.id;
    }
    return std::nullopt;
}

}  // namespace

// Positions count written photos, not list slots: with A, a hidden B and C, C is 1, matching its
// place in the file.
util::Result<std::string, std::string> Session::to_text() const {
    std::string body;
    style::Array chosen;
    std::optional<std::int64_t> primary_at;
    std::int64_t at = 0;
    for (const Photo& p : photos) {
        if (!p.visible()) continue;
        style::Table t;
        file::put_path(t, "path", p.path);
        t.set("stock", style::Value(std::string(film::stock::slug(p.params.stock))));
        t.set("seed", style::Value(static_cast<std::int64_t>(seed_of(p.path))));
        if (p.style) file::put_path(t, "style", *p.style);
        if (p.host && p.host->kind != host::Host::None) {
            t.set("host", style::Value(std::string(host::word(p.host->kind))));
            if (p.host->app) file::put_path(t, "host_app", *p.host->app);
        }
        const auto captured = style::Style::capture(p.params, "session", style::all_groups);
        t.set("settings", style::Value(captured.to_text()));
        // The photos collect in `body` because TOML assigns keys after a [[photos]] header to that
        // table, while the selected and primary lines, known after the loop, must stand at top
        // level before it.
        body += "\n[[photos]]\n";
        for (const auto& [key, value] : t.entries) body += style::line(key, value);
        if (is_selected(p.id)) chosen.emplace_back(at);
        if (primary_id == p.id) primary_at = at;
        ++at;
    }
    std::string out = style::line("selected", style::Value(std::move(chosen)));
    if (primary_at) out += style::line("primary", style::Value(*primary_at));
    if (at == 0) out += "photos = []\n";
    return out + body;
}

// Text that fails as a whole gives an empty session; a bad element inside sound TOML costs just
// that element or value.
Session Session::from_text(std::string_view text) {
    if (!util::text::valid_utf8(text) || style::deep_keys_line(text)) return Session{};
    try {
        return file::from_table(toml::parse(text));
    } catch (const toml::parse_error&) {
        return Session{};
    }
}

// Photos are built and placed first, then selected and primary are resolved to their ids, and
// settle_selection repairs whatever does not fit together.
Session file::from_table(const toml::table& top) {
    Session s;
    std::vector<std::optional<PhotoId>> made;
    std::vector<Photo> built;
    if (const auto* list = top.get_as<toml::array>("photos")) {
        for (const toml::node& element : *list) {
            const auto* t = element.as_table();
            std::optional<fs::path> path = t ? file::get_path(*t, "path") : std::nullopt;
            const auto* slug = t ? t->get_as<std::string>("stock") : nullptr;
            std::optional<Stock> stock = slug ? film::stock::from_slug(slug->get()) : std::nullopt;
            if (!path || !stock) {
                // The empty slot keeps later positions right: if element 0 is skipped, selected =
                // [1] still means element 1.
                made.emplace_back();
                continue;
            }
            Photo p;
            p.path = std::move(*path);
            p.order_name = order_name(p.path);
            // The stock's defaults come first and the saved settings go over them; settings that
            // do not parse leave the defaults.
            p.params = FilmParams::defaults_for(*stock);
            if (const auto* settings = t->get_as<std::string>("settings")) {
                if (auto parsed = style::Style::parse(settings->get())) p.params = parsed->style.apply(p.params);
            }
            // Set after the settings are applied, so a restored photo starts from its restored
            // state.
            p.start_params = p.params;
            p.style = file::get_path(*t, "style");
            if (const auto* word = t->get_as<std::string>("host")) {
                if (auto kind = host::from_word(word->get())) p.host = HandOver{file::get_path(*t, "host_app"), *kind};
            }
            // Variants of a file share one seed, so the first accepted element with the path
            // decides. A seed outside 0 to 4294967295, or a missing one, is replaced by a random
            // one.
            if (!s.seeds.count(p.path)) {
                const auto* seed = t->get_as<std::int64_t>("seed");
                const bool usable =
                    seed && seed->get() >= 0 && seed->get() <= std::numeric_limits<std::uint32_t>::max();
                s.seeds.emplace(p.path, usable ? static_cast<std::uint32_t>(seed->get()) : film::params::random_seed());
            }
            // Ids follow file order, and place() sorts stably, so variants of one file keep the
            // order they were written in.
            p.id = ++s.last_id;
            made.emplace_back(p.id);
            built.push_back(std::move(p));
        }
    }
    // Needed before the lookups below: string names search s.photos, and settling goes through the
    // index.
    s.place(std::move(built));
    if (const auto* list = top.get_as<toml::array>("selected")) {
        for (const toml::node& element : *list)
            if (auto id = named(s, element, made)) s.selected.insert(*id);
    }
    if (const toml::node* primary = top.get("primary")) s.primary_id = named(s, *primary, made);
    s.anchor = s.primary_id;
    // With nothing valid selected, position 0 selects the first visible photo; a primary outside
    // the selection gives way to the last selected one.
    s.settle_selection(Place{true, 0});
    return s;
}

}  // namespace app::session
