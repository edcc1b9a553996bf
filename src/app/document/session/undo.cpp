// Snapshots of the session, their equality, restore and prune.
#include "app/document/session/undo.hpp"

#include <algorithm>
#include <mutex>

#include "app/document/session/session.hpp"
#include "file/file.hpp"

namespace app::session::undo {

namespace {

bool same_style(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || ::file::same_path(*a, *b);
}

// Compares with same rather than same_state, so a block that differs just in start_params or the
// variant flag gets a new pointer and is not shared with the older snapshot.
bool same_block(const Block& a, const Block& b) {
    for (std::size_t s = 0; s < BLOCK_SIZE; ++s) {
        if (a[s].has_value() != b[s].has_value()) return false;
        if (a[s] && !a[s]->same(*b[s])) return false;
    }
    return true;
}

// Whether one slot differs in a way that counts (before the pruned set).
bool slot_differs(const std::optional<Entry>& a, const std::optional<Entry>& b) {
    // A slot missing on one side counts by what the other side holds: a freshly added photo with
    // its starting edit equals no entry, while a visible variant differs from no entry, so making
    // one is a change undo can take back.
    if (a && b) return !a->same_state(*b);
    if (a) return !a->pristine();
    if (b) return !b->pristine();
    return false;
}

}  // namespace

// Mirrors what restore does for a photo without an entry: a variant is hidden, another photo is
// shown with its starting edit and no style. Keep the two in step, or equality would call states
// equal that restore tells apart.
bool Entry::pristine() const {
    if (variant) return removed;
    return !removed && !style && params == start_params;
}

bool Entry::same(const Entry& other) const {
    return same_state(other) && start_params == other.start_params && variant == other.variant;
}

bool Entry::same_state(const Entry& other) const {
    return params == other.params && removed == other.removed && same_style(style, other.style);
}

Entry Entry::of(const Photo& photo) {
    return Entry{photo.style, photo.params, photo.start_params, photo.removed, photo.variant};
}

// Example: id 70 is slot 6 of block 1, since 70 / 64 = 1 and 70 % 64 = 6. An id beyond the list, a
// null block and an empty slot all give null. The pointer is good for as long as the block lives.
const Entry* Snapshot::entry(PhotoId id) const {
    if (!blocks) return nullptr;
    const std::size_t n = id / BLOCK_SIZE;
    if (n >= blocks->size() || !(*blocks)[n]) return nullptr;
    const auto& slot = (*(*blocks)[n])[id % BLOCK_SIZE];
    return slot ? &*slot : nullptr;
}

bool operator==(const Snapshot& a, const Snapshot& b) {
    if (a.blocks == b.blocks) return true;
    static const BlockList none;
    const BlockList& la = a.blocks ? *a.blocks : none;
    const BlockList& lb = b.blocks ? *b.blocks : none;
    // Held in shared mode until the return, because the loop reads ids that prune inserts under
    // the exclusive lock. One side's set is enough, as the snapshots of one session share it.
    std::shared_lock<std::shared_mutex> hold;
    if (a.pruned) hold = std::shared_lock(a.pruned->lock);
    const std::size_t count = std::max(la.size(), lb.size());
    static const std::optional<Entry> absent;
    for (std::size_t n = 0; n < count; ++n) {
        const Block* ba = n < la.size() ? la[n].get() : nullptr;
        const Block* bb = n < lb.size() ? lb[n].get() : nullptr;
        if (ba == bb) continue;
        for (std::size_t s = 0; s < BLOCK_SIZE; ++s) {
            if (!slot_differs(ba ? (*ba)[s] : absent, bb ? (*bb)[s] : absent)) continue;
            if (a.pruned && a.pruned->ids.count(n * BLOCK_SIZE + s)) continue;
            return false;
        }
    }
    return true;
}

std::vector<PhotoId> Tracker::unreachable(const std::vector<Photo>& photos) const {
    std::vector<std::shared_ptr<const BlockList>> held;
    for (const auto& weak : live)
        if (auto list = weak.lock()) held.push_back(std::move(list));
    std::vector<PhotoId> out;
    for (const Photo& p : photos) {
        if (p.sent_back) {
            out.push_back(p.id);
            continue;
        }
        // A dirty photo has changed since the last snapshot, so it is kept for now; snapshot
        // clears the dirty set, and a later prune can judge it.
        if (!p.removed || dirty.count(p.id)) continue;
        // A state from before the photo was added shows it too, unless it
        // is a variant (see restore).
        const bool shown_somewhere = std::any_of(held.begin(), held.end(), [&](const auto& list) {
            const Entry* e = Snapshot{list, nullptr}.entry(p.id);
            return e ? !e->removed : !p.variant;
        });
        if (!shown_somewhere) out.push_back(p.id);
    }
    return out;
}

}  // namespace app::session::undo

namespace app::session {

using undo::Block;
using undo::BlockList;
using undo::Entry;
using undo::Snapshot;

std::shared_ptr<const Block> Session::block(std::size_t n) const {
    auto built = std::make_shared<Block>();
    bool any = false;
    for (std::size_t s = 0; s < undo::BLOCK_SIZE; ++s) {
        if (const Photo* p = find(n * undo::BLOCK_SIZE + s)) {
            (*built)[s] = Entry::of(*p);
            any = true;
        }
    }
    if (!any) return nullptr;
    return built;
}

Snapshot Session::snapshot() {
    BlockList list;
    // With an earlier snapshot, its pointer list is copied and just the blocks of dirty ids are
    // built again; otherwise all blocks are built. A photo changed without being marked dirty
    // would keep its old entry here.
    if (tracker.last && tracker.last->blocks) {
        list = *tracker.last->blocks;
        std::vector<std::size_t> numbers;
        numbers.reserve(tracker.dirty.size());
        for (PhotoId id : tracker.dirty) numbers.push_back(id / undo::BLOCK_SIZE);
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        for (std::size_t n : numbers) {
            auto rebuilt = block(n);
            if (list.size() < n + 1) list.resize(n + 1);
            // Bound after the resize, which may move the elements. A rebuilt block equal to the
            // old one is thrown away for the old pointer, which keeps later comparisons cheap.
            const auto& old = list[n];
            if (old && rebuilt && undo::same_block(*old, *rebuilt)) continue;
            list[n] = std::move(rebuilt);
        }
    } else {
        // Ids start in block 0 at slot 0, so last_id 64 needs two blocks: 64 / 64 + 1 = 2.
        const std::size_t count = last_id / undo::BLOCK_SIZE + 1;
        list.reserve(count);
        for (std::size_t n = 0; n < count; ++n) list.push_back(block(n));
    }
    Snapshot taken{std::make_shared<const BlockList>(std::move(list)), tracker.pruned};
    tracker.dirty.clear();
    std::erase_if(tracker.live, [](const auto& weak) { return weak.expired(); });
    tracker.live.push_back(taken.blocks);
    // This copy holds the block list strongly, so the newest snapshot stays live for unreachable
    // even when the caller drops its own.
    tracker.last = taken;
    return taken;
}

void Session::restore(const Snapshot& state) {
    ++revision;
    // Taken before any flag changes: settle_selection needs the old position when the restore
    // hides the selected photos.
    const Place place = first_selected();
    std::vector<PhotoId> changed;
    for (Photo& p : photos) {
        if (p.sent_back) continue;
        FilmParams params;
        std::optional<fs::path> style;
        bool removed = false;
        if (const Entry* e = state.entry(p.id)) {
            params = e->params;
            style = e->style;
            removed = e->removed;
        } else if (p.variant) {
            params = p.params;
            style = p.style;
            removed = true;
        } else {
            // A state from before the photo was added: it stays in the list
            // (removed since, it comes back), with its starting edit.
            params = p.start_params;
        }
        const bool same_style = style.has_value() == p.style.has_value() && (!style || ::file::same_path(*style, *p.style));
        if (params == p.params && same_style && removed == p.removed) continue;
        p.params = params;
        p.style = std::move(style);
        p.removed = removed;
        tracker.dirty.insert(p.id);
        changed.push_back(p.id);
    }
    std::erase_if(changed, [&](PhotoId id) { return !find(id)->visible(); });
    // all_of is true for an empty range, hence the separate empty test below. When the changed
    // photos are all selected already, the selection stays as it is, with any other photos in it.
    const bool all_selected =
        std::all_of(changed.begin(), changed.end(), [&](PhotoId id) { return is_selected(id); });
    if (!changed.empty() && !all_selected) {
        selected = std::set<PhotoId>(changed.begin(), changed.end());
        primary_id = anchor = changed.back();
    }
    settle_selection(place);
}

void Session::prune() {
    std::erase_if(tracker.live, [](const auto& weak) { return weak.expired(); });
    const std::vector<PhotoId> gone = tracker.unreachable(photos);
    if (!gone.empty()) {
        {
            // Older snapshots may still hold entries for these ids; once the ids are in the shared
            // set, such snapshots compare equal to newer ones without them.
            std::unique_lock hold(tracker.pruned->lock);
            tracker.pruned->ids.insert(gone.begin(), gone.end());
        }
        for (PhotoId id : gone) tracker.dirty.erase(id);
        ++prunes;
        const std::set<PhotoId> dropped(gone.begin(), gone.end());
        std::erase_if(photos, [&](const Photo& p) { return dropped.count(p.id) != 0; });
        // Erasing shifts the positions, so the index is rebuilt before the lookups below use it.
        reindex();
        std::erase_if(seeds, [&](const auto& seed) { return family(seed.first).empty(); });
        for (Photo& p : photos)
            std::erase_if(p.return_selection, [&](PhotoId id) { return !index.count(id); });
    }
    if (anchor && !index.count(*anchor)) anchor = primary_id;
}

}  // namespace app::session
