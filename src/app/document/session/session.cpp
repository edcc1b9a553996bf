// The session's list order, its reads and the selection rules.
#include "app/document/session/session.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "file/file.hpp"
#include "style/text.hpp"
#include "util/text.hpp"

namespace app::session {

namespace {

// The last component that is a real name: trailing separators and "."
// are skipped; "..", the root and an empty path give none.
std::string_view last_normal(const std::string& native) {
    std::string_view rest(native);
    // Works from the end backwards: "/photos/a/./" loses its slash, then ".", then the next slash,
    // and gives "a"; "/" is used up and gives nothing.
    while (!rest.empty()) {
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        const std::size_t slash = rest.rfind('/');
        std::string_view part = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (part == ".") {
            rest.remove_suffix(part.size());
            continue;
        }
        if (part == "..") return {};
        return part;
    }
    return {};
}

// The list order's key of a photo (invariant: order name as bytes, then path).
bool before(const std::string& name_a, const fs::path& path_a, const std::string& name_b, const fs::path& path_b) {
    // The sort in place() and the binary search in family() must share this order, or lookups
    // would miss photos.
    if (name_a != name_b) return name_a < name_b;
    return ::file::compare_paths(path_a, path_b) < 0;
}

}  // namespace

bool PathLess::operator()(const fs::path& a, const fs::path& b) const { return ::file::compare_paths(a, b) < 0; }

std::string file_name(const fs::path& path) { return util::text::lossy_utf8(last_normal(path.native())); }

std::string Photo::name() const { return file_name(path); }

// Names compare as text, not by number: "IMG_10.jpg" sorts before "img_2.jpg", since both are
// lower-cased and '1' is below '2'.
std::string order_name(const fs::path& path) {
    const std::string name = file_name(path);
    return name.empty() ? name : style::text::lower(name);
}

// Needed after any change in the order of `photos`, as find and photo_mut trust these positions.
void Session::reindex() {
    index.clear();
    index.reserve(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) index.emplace(photos[i].id, i);
}

// The pointers go into `photos` and must not be used after the next place(), which grows and sorts
// it.
std::vector<const Photo*> Session::list() const {
    std::vector<const Photo*> out;
    out.reserve(photos.size());
    for (const Photo& p : photos)
        if (p.visible()) out.push_back(&p);
    return out;
}

std::vector<const Photo*> Session::selection() const {
    std::vector<const Photo*> out;
    for (const Photo& p : photos)
        if (p.visible() && is_selected(p.id)) out.push_back(&p);
    return out;
}

// Hidden photos are found too, so callers that need a shown one test visible() themselves.
const Photo* Session::find(PhotoId id) const {
    auto found = index.find(id);
    return found == index.end() ? nullptr : &photos[found->second];
}

const Photo* Session::primary() const { return primary_id ? find(*primary_id) : nullptr; }

// The primary leads and the rest follow in list order: A, B, C with B primary give B, A, C.
std::vector<FilmParams> Session::selected_params() const {
    std::vector<FilmParams> out;
    const Photo* first = primary();
    if (first) out.push_back(first->params);
    for (const Photo* p : selection())
        if (p != first) out.push_back(p->params);
    return out;
}

std::optional<fs::path> Session::common_style() const {
    const auto chosen = selection();
    if (chosen.empty() || !chosen.front()->style) return std::nullopt;
    const fs::path& style = *chosen.front()->style;
    for (const Photo* p : chosen)
        if (!p->style || !::file::same_path(*p->style, style)) return std::nullopt;
    return style;
}

// Binary search for the first photo not before this path, then a walk over its neighbours on the
// same file. Hidden variants are included, and with no match the range is empty. The list has to
// be sorted, as place() leaves it.
Range Session::family(const fs::path& path) const {
    const std::string name = order_name(path);
    auto first = std::partition_point(photos.begin(), photos.end(),
                                      [&](const Photo& p) { return before(p.order_name, p.path, name, path); });
    auto last = first;
    while (last != photos.end() && ::file::same_path(last->path, path)) ++last;
    return Range{static_cast<std::size_t>(first - photos.begin()), static_cast<std::size_t>(last - photos.begin())};
}

// Numbers count visible variants, and a file with one visible variant has none. For shown, hidden,
// shown, the last has one visible before it and gets 2; the first has none before it, finds the
// last behind it and gets 1.
std::optional<std::uint32_t> Session::variant_number(PhotoId id) const {
    const Photo* photo = find(id);
    if (!photo || !photo->visible()) return std::nullopt;
    const Range run = family(photo->path);
    std::uint32_t before_it = 0;
    std::size_t at = run.begin;
    for (; at < run.end && photos[at].id != id; ++at)
        if (photos[at].visible()) ++before_it;
    if (before_it > 0) return before_it + 1;
    for (++at; at < run.end; ++at)
        if (photos[at].visible()) return 1;
    return std::nullopt;
}

std::string Session::label(const Photo& photo) const {
    if (auto n = variant_number(photo.id)) return fmt::format("{} ({})", photo.name(), *n);
    return photo.name();
}

std::uint32_t Session::seed_of(const fs::path& path) const {
    auto found = seeds.find(path);
    return found == seeds.end() ? NO_SEED : found->second;
}

// Starts at the primary's own slot, hidden or not, and steps past its variants; it does not wrap
// round at the end.
std::optional<fs::path> Session::next_file() const {
    if (!primary_id) return std::nullopt;
    auto at = index.find(*primary_id);
    if (at == index.end()) return std::nullopt;
    const fs::path& shown = photos[at->second].path;
    for (std::size_t i = at->second; i < photos.size(); ++i)
        if (photos[i].visible() && !::file::same_path(photos[i].path, shown)) return photos[i].path;
    return std::nullopt;
}

std::vector<PhotoId> Session::visible_ids() const {
    std::vector<PhotoId> out;
    for (const Photo& p : photos)
        if (p.visible()) out.push_back(p.id);
    return out;
}

std::vector<PhotoId> Session::selected_ids() const {
    std::vector<PhotoId> out;
    for (const Photo* p : selection()) out.push_back(p->id);
    return out;
}

std::vector<Photo> Session::selected_photos() const {
    std::vector<Photo> out;
    for (const Photo* p : selection()) out.push_back(*p);
    return out;
}

std::vector<Stock> Session::selected_stocks() const {
    std::vector<Stock> out;
    for (const Photo* p : selection()) out.push_back(p->params.stock);
    return out;
}

std::vector<FilmParams> Session::selected_settings() const {
    std::vector<FilmParams> out;
    for (const Photo* p : selection()) out.push_back(p->params);
    return out;
}

std::vector<std::pair<PhotoId, fs::path>> Session::visible_files() const {
    std::vector<std::pair<PhotoId, fs::path>> out;
    for (const Photo& p : photos)
        if (p.visible()) out.emplace_back(p.id, p.path);
    return out;
}

std::vector<std::size_t> Session::positions(const std::function<bool(const Photo&)>& accept) const {
    std::vector<std::size_t> out;
    std::size_t at = 0;
    for (const Photo& p : photos) {
        if (!p.visible()) continue;
        if (accept(p)) out.push_back(at);
        ++at;
    }
    return out;
}

Place Session::first_selected() const {
    std::size_t at = 0;
    for (const Photo& p : photos) {
        if (!p.visible()) continue;
        if (is_selected(p.id)) return Place{true, at};
        ++at;
    }
    return Place{};
}

Photo* Session::photo_mut(PhotoId id) {
    ++revision;
    auto found = index.find(id);
    if (found == index.end()) return nullptr;
    // Marked as it is handed out, whether or not the caller then writes; find() serves for
    // reading.
    tracker.dirty.insert(id);
    return &photos[found->second];
}

// Raises the revision but does not mark the photo dirty, and ignores an unknown id.
void Session::set_problem(PhotoId id, std::optional<std::string> text) {
    ++revision;
    auto found = index.find(id);
    if (found != index.end()) photos[found->second].problem = std::move(text);
}

// Hidden photos are changed too, so one brought back later does not name the old style. `old` must
// not refer to a photo's own style, which the loop overwrites while still comparing.
void Session::replace_style(const fs::path& old, const std::optional<fs::path>& replacement) {
    ++revision;
    for (Photo& p : photos) {
        if (!p.style || !::file::same_path(*p.style, old)) continue;
        p.style = replacement;
        tracker.dirty.insert(p.id);
    }
}

void Session::select_all() {
    ++revision;
    selected.clear();
    for (const Photo& p : photos)
        if (p.visible()) selected.insert(p.id);
    if (!primary_id) {
        auto first = std::find_if(photos.begin(), photos.end(), [](const Photo& p) { return p.visible(); });
        if (first != photos.end()) primary_id = first->id;
    }
}

// A photo that is the whole selection stays selected when toggled. Deselecting the primary passes
// the role to the last selected photo in the list: with A, B, C selected and C primary, toggling C
// leaves B primary.
void Session::toggle(PhotoId id) {
    ++revision;
    if (!is_selected(id)) {
        selected.insert(id);
        primary_id = id;
    } else if (selected.size() >= 2) {
        selected.erase(id);
        if (primary_id == id) {
            primary_id.reset();
            for (auto p = photos.rbegin(); p != photos.rend(); ++p)
                if (p->visible() && is_selected(p->id)) {
                    primary_id = p->id;
                    break;
                }
        }
    }
    // The anchor moves here even on deselecting, so a later extend_to starts from this photo.
    anchor = id;
}

// The anchor stays, so repeated calls pivot on it: in A B C D with anchor B, extending to D
// selects B C D, then extending to A selects A B. With no anchor, or a hidden one, just `id` is
// selected.
void Session::extend_to(PhotoId id) {
    ++revision;
    const std::vector<PhotoId> ids = visible_ids();
    auto where = [&](PhotoId wanted) { return std::find(ids.begin(), ids.end(), wanted); };
    auto from = where(anchor.value_or(id));
    auto to = where(id);
    selected.clear();
    if (from != ids.end() && to != ids.end()) {
        if (to < from) std::swap(from, to);
        selected.insert(from, to + 1);
    } else {
        selected.insert(id);
    }
    primary_id = id;
}

void Session::step(std::int64_t delta, bool extend) {
    ++revision;
    const std::vector<PhotoId> ids = visible_ids();
    if (ids.empty()) return;
    auto at = primary_id ? std::find(ids.begin(), ids.end(), *primary_id) : ids.end();
    if (at == ids.end()) {
        selected = {ids.front()};
        primary_id = anchor = ids.front();
        return;
    }
    const auto last = static_cast<std::int64_t>(ids.size()) - 1;
    // Clamped at both ends: among five photos, from position 3 by 4 gives 7, held to 4.
    const std::int64_t target = std::clamp<std::int64_t>((at - ids.begin()) + delta, 0, last);
    const PhotoId goal = ids[static_cast<std::size_t>(target)];
    if (extend) {
        extend_to(goal);
    } else {
        selected = {goal};
        primary_id = anchor = goal;
    }
}

// Call after photos may have been hidden. Ids of hidden or unknown photos go first; then an
// emptied selection falls back on `place`, and a primary no longer selected passes the role to the
// last selected photo in list order.
void Session::settle_selection(Place place) {
    std::erase_if(selected, [&](PhotoId id) {
        const Photo* p = find(id);
        return !p || !p->visible();
    });
    if (selected.empty()) {
        const std::vector<PhotoId> ids = visible_ids();
        if (place.found && !ids.empty()) {
            // The position may now lie past the end: the last of five removed gives 4, but four
            // are left, so 3 is used.
            const PhotoId chosen = ids[std::min(place.position, ids.size() - 1)];
            selected = {chosen};
            primary_id = anchor = chosen;
            ++revision;
        } else {
            primary_id.reset();
            anchor.reset();
        }
        return;
    }
    if (primary_id && is_selected(*primary_id)) return;
    for (auto p = photos.rbegin(); p != photos.rend(); ++p)
        if (p->visible() && is_selected(p->id)) {
            primary_id = p->id;
            return;
        }
}

// The photos need their ids already. The stable sort leaves new variants behind older ones of the
// same path, so existing variant numbers hold.
void Session::place(std::vector<Photo> fresh) {
    for (const Photo& p : fresh) tracker.dirty.insert(p.id);
    photos.reserve(photos.size() + fresh.size());
    for (Photo& p : fresh) photos.push_back(std::move(p));
    std::stable_sort(photos.begin(), photos.end(),
                     [](const Photo& a, const Photo& b) { return before(a.order_name, a.path, b.order_name, b.path); });
    // Comes last because the sort moves photos to new positions.
    reindex();
}

}  // namespace app::session
