#pragma once
// Undo states of the session: every photo's undoable state (edit, style,
// starting edit, removed and variant flags), cut into blocks of 64 photo ids
// that consecutive snapshots share. A snapshot after an edit of k photos
// rebuilds at most k blocks; an unchanged block keeps its shared pointer, so
// comparing two snapshots is mostly pointer comparisons.
//
// Slot s of block n is the photo whose id is n * 64 + s. The session builds
// snapshots (Session::snapshot), puts them back (Session::restore) and drops
// hidden photos that no live snapshot can bring back (Session::prune); the
// Tracker below is its bookkeeping for that.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_set>
#include <vector>

#include "film/params.hpp"

namespace app::session {

// A photo's identity in the session: 1, 2, 3 ... never given twice.
using PhotoId = std::uint64_t;

struct Photo;

}  // namespace app::session

namespace app::session::undo {

using film::params::FilmParams;

// One photo's undoable state.
struct Entry {
    std::optional<std::filesystem::path> style;  // the applied style file
    FilmParams params;                           // the edit
    FilmParams start_params;                     // the edit the photo entered the list with
    bool removed = false;                        // removed by the user
    bool variant = false;                        // made as a variant

    // A state that an older state without this photo stands for: a removed
    // variant, or any other photo that is not removed, has no style and
    // still has its starting edit.
    bool pristine() const;
    // Equal in all five fields (styles compared component by component).
    bool same(const Entry& other) const;
    // Equal in what a user would undo: edit, style and removed flag.
    bool same_state(const Entry& other) const;

    static Entry of(const Photo& photo);
};

inline constexpr std::size_t BLOCK_SIZE = 64;

using Block = std::array<std::optional<Entry>, BLOCK_SIZE>;
// Block n at index n; null for a block without any photo.
using BlockList = std::vector<std::shared_ptr<const Block>>;

// The ids dropped by prunes: one set per session, shared by every snapshot
// it made, so that equality ignores photos that are gone for good.
struct Pruned {
    mutable std::shared_mutex lock;
    std::unordered_set<PhotoId> ids;
};

// One undo state of the whole photo list. Cheap to copy (two shared pointers).
struct Snapshot {
    std::shared_ptr<const BlockList> blocks;
    std::shared_ptr<Pruned> pruned;

    // The entry of a photo id, or null when the state has none.
    const Entry* entry(PhotoId id) const;

    // Whether the two states differ in a way a user would undo: entries
    // compare by edit, style and removed flag; an entry missing on one side
    // counts only when the other side is not pristine; ids in the pruned
    // set never count.
    friend bool operator==(const Snapshot& a, const Snapshot& b);
};

// The session's undo bookkeeping (its `tracker` field).
struct Tracker {
    std::vector<std::weak_ptr<const BlockList>> live;  // one per snapshot taken
    std::unordered_set<PhotoId> dirty;                 // photos changed since the last snapshot
    std::shared_ptr<Pruned> pruned = std::make_shared<Pruned>();
    std::optional<Snapshot> last;                      // the base of the next snapshot

    // The ids a prune may drop: sent-back photos, and removed photos that are
    // not dirty and have no present, not removed entry in any live snapshot.
    std::vector<PhotoId> unreachable(const std::vector<Photo>& photos) const;
};

}  // namespace app::session::undo
