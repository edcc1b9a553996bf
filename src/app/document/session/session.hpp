#pragma once
// The window's document: every open photo in list order with its edit,
// style, problem text and hand-over record, the selection with its primary
// photo, one grain seed per file, and the bookkeeping of undo and of the
// session file. UI thread only; no input or output.
//
// A photo is visible when it is neither removed nor sent back. Hidden photos
// keep their place, id and settings until a prune drops them, so undo can
// bring them back and a file added again reuses its old entry.
//
// The list is sorted by order name (the lower-cased file name) as bytes, then
// by path component by component; the sort is stable, so all photos of one
// file (its family) stand together, oldest first.
//
// Every change bumps `revision` (the session file compares it) and inserts
// each photo it changes into `tracker.dirty` (the undo history looks there).
// Files: session.cpp (model, reads, selection), changes.cpp (adding,
// variants, removal, edits), undo.cpp (snapshots, restore, prune),
// file.cpp (the session file's text).
#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/document/host.hpp"
#include "app/document/session/undo.hpp"
#include "film/params.hpp"
#include "film/stock.hpp"
#include "util/result.hpp"

namespace app::session {

namespace fs = std::filesystem;
using film::params::FilmParams;
using film::stock::Stock;

// The seed seed_of gives a file the session has no seed for.
inline constexpr std::uint32_t NO_SEED = 0x5EEDF11E;

// Paths ordered component by component (file::compare_paths).
struct PathLess {
    bool operator()(const fs::path& a, const fs::path& b) const;
};

// The hand-over record of an editing copy sent by a host photo editor.
struct HandOver {
    std::optional<fs::path> app;           // the host application, when known
    host::Host kind = host::Host::None;    // which editor
    bool operator==(const HandOver&) const = default;
};

// One entry of the list.
struct Photo {
    fs::path path;                           // the photo file (bytes, maybe not UTF-8)
    std::string order_name;                  // order_name(path)
    std::vector<PhotoId> return_selection;   // hand-over copies: the selection to go back to
    std::optional<fs::path> style;           // the applied style file
    std::optional<std::string> problem;      // why the photo cannot be shown
    std::optional<HandOver> host;            // hand-over copies only
    PhotoId id = 0;
    FilmParams params;                       // the current edit
    FilmParams start_params;                 // the edit it entered the list with
    bool removed = false;                    // removed by the user (hidden)
    bool sent_back = false;                  // a hand-over copy whose result went back (hidden)
    bool variant = false;                    // made by make_variants

    bool visible() const { return !removed && !sent_back; }
    // The file's name: the last component, invalid UTF-8 replaced; empty
    // when the path has no final component.
    std::string name() const;
};

// The sort key of a path: its last normal component as UTF-8 (invalid
// sequences replaced), lower-cased; empty without one.
std::string order_name(const fs::path& path);

// The file name of any path, as Photo::name.
std::string file_name(const fs::path& path);

// A half-open range of list positions.
struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin == end; }
    std::size_t size() const { return end - begin; }
};

// A photo's list position among the visible photos.
struct Place {
    bool found = false;        // there was a visible selected photo
    std::size_t position = 0;  // its position among the visible photos
};

struct Session {
    std::vector<Photo> photos;                       // visible and hidden, in list order
    std::unordered_map<PhotoId, std::size_t> index;  // id -> position in photos
    std::set<PhotoId> selected;
    std::optional<PhotoId> primary_id;               // shown in the viewer, edited first
    std::optional<PhotoId> anchor;                   // where a range selection starts
    std::map<fs::path, std::uint32_t, PathLess> seeds;  // one grain seed per file
    std::uint64_t last_id = 0;                       // the last PhotoId given
    std::uint64_t revision = 0;                      // bumped by every change
    std::uint64_t prunes = 0;                        // bumped by every prune that drops photos
    FilmParams new_params = FilmParams::defaults_for(Stock::None);  // for added photos and fresh variants
    undo::Tracker tracker;

    // --- reads (no change of revision) ---

    // The visible photos in list order.
    std::vector<const Photo*> list() const;
    // The visible selected photos in list order.
    std::vector<const Photo*> selection() const;
    bool is_selected(PhotoId id) const { return selected.count(id) != 0; }
    // The primary photo; null when none is set or it is unknown.
    const Photo* primary() const;
    const Photo* find(PhotoId id) const;
    // The primary photo's params first (when known), then every other visible
    // selected photo's in list order.
    std::vector<FilmParams> selected_params() const;
    // The style all visible selected photos share; none when nothing is
    // selected or any of them has no style or another one.
    std::optional<fs::path> common_style() const;
    // 1, 2, 3 ... for the visible photos of a file shown more than once; none
    // for a file shown once, a hidden photo or an unknown id.
    std::optional<std::uint32_t> variant_number(PhotoId id) const;
    // "name (n)" with the variant number, else the file name.
    std::string label(const Photo& photo) const;
    // The file's grain seed, or NO_SEED.
    std::uint32_t seed_of(const fs::path& path) const;
    // The path of the first visible photo at or after the primary whose file
    // differs from the primary's; none without a known primary.
    std::optional<fs::path> next_file() const;
    // The file's photos (visible or not): a range of positions, empty when none.
    Range family(const fs::path& path) const;

    // The list functions over visible photos, in list order.
    std::vector<PhotoId> visible_ids() const;
    std::vector<PhotoId> selected_ids() const;
    std::vector<Photo> selected_photos() const;
    std::vector<Stock> selected_stocks() const;
    std::vector<FilmParams> selected_settings() const;
    std::vector<std::pair<PhotoId, fs::path>> visible_files() const;
    // Positions among the visible photos of those `accept` takes.
    std::vector<std::size_t> positions(const std::function<bool(const Photo&)>& accept) const;
    // The first visible selected photo and its position among the visible photos.
    Place first_selected() const;

    // --- changes of one photo and of the selection ---

    // Bumps revision (also for an unknown id); marks the photo dirty and
    // gives it for changing, or null.
    Photo* photo_mut(PhotoId id);
    void set_problem(PhotoId id, std::optional<std::string> text);
    // Every photo (hidden too) with style `old` gets `replacement`.
    void replace_style(const fs::path& old, const std::optional<fs::path>& replacement);
    void select_all();
    // Selects or deselects one photo (the only selected photo stays); it
    // becomes the anchor.
    void toggle(PhotoId id);
    // The range from the anchor (else the id) to the id; the id becomes primary.
    void extend_to(PhotoId id);
    // Moves the primary by `delta` visible places, clamped; with `extend` as extend_to.
    void step(std::int64_t delta, bool extend);
    // After hiding photos: drops hidden and unknown ids from the selection;
    // an emptied selection falls to the visible photo at `place` (or the last).
    void settle_selection(Place place);
    // Puts new photos into the list (marked dirty), sorted in; no revision bump.
    void place(std::vector<Photo> fresh);

    // --- adding, variants, removal (changes.cpp) ---

    // Adds a file: false when it already has a visible photo. A file whose
    // photos are all hidden gets its first one back (same id and place).
    bool add(const fs::path& path);
    // Adds every path not yet shown, once each; returns how many.
    std::size_t add_all(std::span<const fs::path> paths);
    // True when visible photos are selected and none is a hand-over copy.
    bool can_make_variants() const;
    // One new photo beside each visible selected photo: a copy (`clone`) or a
    // fresh one with new_params; the new photos become the selection.
    void make_variants(bool clone);
    // Hides the visible selected photos; the neighbour becomes the selection.
    std::size_t remove_selected();
    void remove_one(PhotoId id);
    // After a hand-over copy was saved back: hides all photos of that file and
    // selects again what was selected before the hand-over.
    void send_back(const fs::path& path);

    // Counts one edit and applies `change` to each visible selected photo in
    // list order, marking it dirty.
    void edit_selected(const std::function<void(Photo&)>& change);
    // Counts one edit and applies `change` to every photo of the file, hidden
    // ones included.
    void edit_file(const fs::path& path, const std::function<void(Photo&)>& change);

    // --- undo (undo.cpp) ---

    // A new undo state; rebuilds only the dirty blocks and clears the dirty set.
    undo::Snapshot snapshot();
    // Block n built from the current photos; null when it holds none.
    std::shared_ptr<const undo::Block> block(std::size_t n) const;
    // Puts each photo's edit, style and removed flag back as the state has
    // them; what changed and is visible becomes the selection.
    void restore(const undo::Snapshot& state);
    // Drops the hidden photos that no live undo state can bring back.
    void prune();

    // --- the session file's text (file.cpp) ---

    // The text of session.toml; the visible photos only.
    util::Result<std::string, std::string> to_text() const;
    // A session read leniently from the text; never fails (a text that is not
    // TOML gives an empty session).
    static Session from_text(std::string_view text);

    // Rebuilds `index` from the positions.
    void reindex();
};

}  // namespace app::session
