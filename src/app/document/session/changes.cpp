// Adding photos, variants, removal, sending hand-over copies back, and the
// two edit paths. None of them deletes a photo: hidden photos stay in the
// list until a prune, so undo can bring them back.
#include <algorithm>

#include "app/document/session/session.hpp"
#include "file/file.hpp"

namespace app::session {

namespace {

// A photo as it enters the list from a file; the caller gives the id.
Photo fresh_photo(const fs::path& path, const FilmParams& params) {
    Photo p;
    p.path = path;
    p.order_name = order_name(path);
    p.params = params;
    p.start_params = params;
    return p;
}

}  // namespace

bool Session::add(const fs::path& path) { return add_all(std::span<const fs::path>(&path, 1)) == 1; }

// Each path is looked up among the photos already listed. A visible match skips it, a hidden one
// is revived in place, and no match queues a new photo. The queue goes in after the loop, so the
// sorted list that family() searches stays put meanwhile, and `taken` has to catch repeats: {a, a}
// with a unlisted counts 1.
std::size_t Session::add_all(std::span<const fs::path> paths) {
    ++revision;
    std::set<fs::path, PathLess> taken;
    std::vector<Photo> fresh;
    std::size_t count = 0;
    for (const fs::path& path : paths) {
        if (taken.count(path)) continue;
        const Range run = family(path);
        bool shown = false;
        for (std::size_t i = run.begin; i < run.end && !shown; ++i) shown = photos[i].visible();
        if (shown) continue;
        taken.insert(path);
        // Seeds belong to the path and outlast removal, so a photo that comes back keeps the one
        // it had.
        if (!seeds.count(path)) seeds.emplace(path, film::params::random_seed());
        if (!run.empty()) {
            Photo& back = photos[run.begin];
            const PhotoId id = back.id;
            // Keeping the stored path and id leaves the sort order and the index valid, so a
            // revived photo needs no place().
            back = fresh_photo(back.path, new_params);
            back.id = id;
            tracker.dirty.insert(id);
        } else {
            Photo p = fresh_photo(path, new_params);
            p.id = ++last_id;
            fresh.push_back(std::move(p));
        }
        ++count;
    }
    if (!fresh.empty()) place(std::move(fresh));
    return count;
}

bool Session::can_make_variants() const {
    const auto chosen = selection();
    if (chosen.empty()) return false;
    return std::none_of(chosen.begin(), chosen.end(), [](const Photo* p) { return p->host.has_value(); });
}

void Session::make_variants(bool clone) {
    ++revision;
    if (!can_make_variants()) return;
    // These are copies, so moving out of them below leaves the listed photos intact.
    std::vector<Photo> sources = selected_photos();
    std::vector<Photo> fresh;
    fresh.reserve(sources.size());
    std::set<PhotoId> made;
    for (Photo& source : sources) {
        Photo p;
        if (clone) {
            p = std::move(source);
        } else {
            p = fresh_photo(source.path, new_params);
            p.problem = std::move(source.problem);
        }
        p.id = ++last_id;
        p.variant = true;
        p.removed = false;
        p.sent_back = false;
        made.insert(p.id);
        fresh.push_back(std::move(p));
    }
    place(std::move(fresh));
    selected = std::move(made);
    // Ids rise as variants are made, so the set's largest is the last one: three made after id 7
    // get 8, 9 and 10, and 10 becomes primary.
    primary_id = anchor = *selected.rbegin();
}

std::size_t Session::remove_selected() {
    ++revision;
    // Taken before anything is hidden, since the position counts visible photos. With A B C D and
    // B, C selected it is 1; afterwards A D remain and settle_selection picks D.
    const Place place = first_selected();
    std::set<PhotoId> taken;
    taken.swap(selected);
    std::size_t count = 0;
    for (PhotoId id : taken) {
        auto found = index.find(id);
        if (found == index.end()) continue;
        Photo& p = photos[found->second];
        if (!p.visible()) continue;
        p.removed = true;
        tracker.dirty.insert(id);
        ++count;
    }
    settle_selection(place);
    return count;
}

void Session::remove_one(PhotoId id) {
    ++revision;
    // A selected photo is removed alone and the others are deselected; removing an unselected one
    // leaves the selection as it was.
    if (is_selected(id)) {
        selected = {id};
        remove_selected();
        return;
    }
    if (Photo* p = photo_mut(id)) p->removed = true;
}

void Session::send_back(const fs::path& path) {
    ++revision;
    Place place;
    std::size_t at = 0;
    for (const Photo& p : photos) {
        if (!p.visible()) continue;
        if (::file::same_path(p.path, path)) {
            place = Place{true, at};
            break;
        }
        ++at;
    }
    ++revision;
    const Range run = family(path);
    std::vector<PhotoId> back;
    std::vector<PhotoId> gone;
    for (std::size_t i = run.begin; i < run.end; ++i) {
        // Hidden variants are included: the whole family loses its hand-over record and gives up
        // the selection it had stored.
        Photo& p = photos[i];
        tracker.dirty.insert(p.id);
        p.sent_back = true;
        p.host.reset();
        back.insert(back.end(), p.return_selection.begin(), p.return_selection.end());
        p.return_selection.clear();
        gone.push_back(p.id);
    }
    for (PhotoId id : gone) selected.erase(id);
    // The stored selection returns just when nothing else is selected; ids no longer visible are
    // dropped and the last one left becomes primary.
    if (selected.empty()) {
        std::erase_if(back, [&](PhotoId id) {
            const Photo* p = find(id);
            return !p || !p->visible();
        });
        if (!back.empty()) {
            selected.insert(back.begin(), back.end());
            primary_id = anchor = back.back();
        }
    }
    settle_selection(place);
}

// `change` must leave id, path and order_name alone: the index and family() depend on them.
void Session::edit_selected(const std::function<void(Photo&)>& change) {
    ++revision;
    for (Photo& p : photos) {
        if (!p.visible() || !is_selected(p.id)) continue;
        tracker.dirty.insert(p.id);
        change(p);
    }
}

void Session::edit_file(const fs::path& path, const std::function<void(Photo&)>& change) {
    ++revision;
    // Unlike edit_selected, this reaches every variant of the file, hidden and unselected ones
    // too.
    const Range run = family(path);
    for (std::size_t i = run.begin; i < run.end; ++i) {
        tracker.dirty.insert(photos[i].id);
        change(photos[i]);
    }
}

}  // namespace app::session
