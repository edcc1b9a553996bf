/*
 * Tracks which pictures each file has, which have been asked for, and what was rendered from them.
 * A want_ call stamps the entry with the current frame and queues a request unless one is pending;
 * the answer comes back through store or failed, which clear the asked flags. Copies from the
 * viewer enter through feed, which makes the entry first and then uses store. sweep closes the
 * frame and drops what is no longer shown or was used longest ago.
 */
#include "app/workers/thumbs/store.hpp"

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "file/file.hpp"

namespace app::thumbs {

namespace {

const window::TextureOptions LINEAR{window::TextureFilter::Linear, window::TextureFilter::Linear};

// Widens three bytes per pixel to four: pixel 2 is read from bytes 6 to 8 and written to bytes 8
// to 11. The copy must hold width × height × 3 bytes.
window::ColorImage opaque(const Small& small) {
    window::ColorImage out(small.width, small.height);
    for (std::size_t i = 0, n = out.pixel_count(); i < n; ++i) {
        out.rgba[i * 4 + 0] = small.data[i * 3 + 0];
        out.rgba[i * 4 + 1] = small.data[i * 3 + 1];
        out.rgba[i * 4 + 2] = small.data[i * 3 + 2];
        out.rgba[i * 4 + 3] = 255;
    }
    return out;
}

window::TextureHandle texture(window::Textures& textures, std::string name, const window::ColorImage& image) {
    auto loaded = textures.load(std::move(name), image, LINEAR);
    return loaded ? std::move(*loaded) : nullptr;  // a picture the GPU refuses shows as no picture
}

}  // namespace

Thumbs::Thumbs() : m_queue(std::make_shared<Queue>()) {}
Thumbs::~Thumbs() {
    // The pointer is null after a move. The workers share ownership of the queue, so it outlives
    // the store until they have seen it closed.
    if (m_queue) m_queue->close();
}
Thumbs::Thumbs(Thumbs&&) noexcept = default;
Thumbs& Thumbs::operator=(Thumbs&& other) noexcept {
    if (this != &other) {
        // The old queue must be closed before its pointer is replaced, or its workers would go on
        // waiting for requests that can no longer come.
        if (m_queue) m_queue->close();
        m_mid_order = std::move(other.m_mid_order);
        m_entries = std::move(other.m_entries);
        m_renders = std::move(other.m_renders);
        m_queue = std::move(other.m_queue);
        m_frame = other.m_frame;
        m_pruned = other.m_pruned;
    }
    return *this;
}

void Thumbs::start(const Outbox& outbox, CopyFn copy) { start_workers(m_queue, outbox, std::move(copy)); }

Entry& Thumbs::entry(const fs::path& path) { return m_entries[path]; }

void Thumbs::want_small(const fs::path& path) {
    Entry& e = entry(path);
    e.last_used = m_frame;
    // The flag stops a file that is drawn every frame from being queued every frame; the frame
    // stamp above is renewed either way.
    if (e.small || e.small_asked) return;
    e.small_asked = true;
    enqueue(path, false);
}

void Thumbs::want_mid(const fs::path& path) {
    Entry& e = entry(path);
    e.last_used = m_frame;
    if (e.mid || e.mid_asked) return;
    // Marking the small copy as asked too matters: a later want_small would otherwise queue a
    // small-only request, which replaces the waiting mid one for the same file.
    e.small_asked = true;
    e.mid_asked = true;
    enqueue(path, true);
}

void Thumbs::touch_mid(const fs::path& path) {
    // Removing the earlier position first keeps each file in the list once, so the list's length
    // is the number of files counted against the limit. With 24 files listed, a new one pushes out
    // the last.
    std::erase_if(m_mid_order, [&](const fs::path& p) { return file::same_path(p, path); });
    m_mid_order.push_front(path);
    while (m_mid_order.size() > MID_KEPT) {
        const fs::path oldest = std::move(m_mid_order.back());
        m_mid_order.pop_back();
        if (auto it = m_entries.find(oldest); it != m_entries.end()) {
            it->second.mid.reset();
            it->second.mid_texture.reset();
            // Lets want_mid ask again when the file comes back into use.
            it->second.mid_asked = false;
        }
        // Renders are keyed by photo and several photos can share one file, so the whole map is
        // searched by path.
        for (auto& [id, r] : m_renders) {
            if (!file::same_path(r.path, oldest)) continue;
            r.cell.reset();
            r.cell_sent.reset();
            r.cell_shown.reset();
        }
    }
}

image_buf::SharedImage Thumbs::small_source(const fs::path& path) {
    auto it = m_entries.find(path);
    if (it == m_entries.end() || !it->second.small) return nullptr;
    Entry& e = it->second;
    // Converted at the first call and then shared, until keep_linear_only or forget drops it.
    if (!e.linear) e.linear = image_buf::share(e.small->linear());
    return e.linear;
}

void Thumbs::keep_linear_only(std::span<const fs::path> paths) {
    const std::set<fs::path, session::PathLess> shown(paths.begin(), paths.end());
    for (auto& [path, e] : m_entries) {
        // The 8-bit copy stays, so small_source can make the linear image again without a request.
        if (!shown.count(path)) e.linear.reset();
    }
}

std::optional<std::array<std::uint32_t, 2>> Thumbs::size(const fs::path& path) const {
    auto it = m_entries.find(path);
    if (it == m_entries.end()) return std::nullopt;
    // Can also be none for a known file, as long as no copies have arrived for it.
    return it->second.size;
}

const Renders* Thumbs::renders(session::PhotoId photo) const {
    auto it = m_renders.find(photo);
    return it == m_renders.end() ? nullptr : &it->second;
}

Renders* Thumbs::renders(session::PhotoId photo) {
    auto it = m_renders.find(photo);
    return it == m_renders.end() ? nullptr : &it->second;
}

Renders& Thumbs::renders_mut(session::PhotoId photo, const fs::path& path) {
    auto [it, made] = m_renders.try_emplace(photo);
    // The path is set only on creation; a later call with another path does not change it.
    if (made) it->second.path = path;
    it->second.last_used = m_frame;
    return it->second;
}

void Thumbs::store(window::Textures& textures, const fs::path& path, Copies copies) {
    auto it = m_entries.find(path);
    if (it == m_entries.end()) return;  // a file forgotten meanwhile is not brought back
    Entry& e = it->second;
    e.size = copies.size;
    e.small_asked = false;
    // This must come before the next line, which moves the small copy away. An existing texture is
    // kept.
    if (!e.small_texture && copies.small) e.small_texture = texture(textures, "thumb " + path.string(), opaque(*copies.small));
    if (copies.small) e.small = std::move(copies.small);
    if (copies.mid) {
        e.mid_texture = texture(textures, "cell " + path.string(), copies.mid->color);
        e.mid = std::move(copies.mid->image);
        e.mid_asked = false;
        for (auto& [id, r] : m_renders) {
            if (file::same_path(r.path, path)) r.cell_sent.reset();  // render the cell again from the better source
        }
        // Puts this file at the front, so any file that loses its mid copy here is another one.
        touch_mid(path);
    }
}

void Thumbs::feed(window::Textures& textures, const fs::path& path, Copies copies) {
    Entry& e = entry(path);
    e.last_used = m_frame;
    // A mid copy already held wins over the viewer's. If the small one is there too, nothing is
    // stored and only the frame stamp changes.
    if (e.mid) copies.mid.reset();
    if (copies.mid || !e.small) store(textures, path, std::move(copies));
}

void Thumbs::failed(const fs::path& path) {
    Entry& e = entry(path);
    e.small_asked = false;
    e.mid_asked = false;
}

void Thumbs::enqueue(const fs::path& path, bool mid) { m_queue->enqueue(path, mid); }

void Thumbs::forget(const std::set<fs::path, session::PathLess>& paths) {
    for (const fs::path& p : paths) m_entries.erase(p);
    std::erase_if(m_renders, [&](const auto& r) { return paths.count(r.second.path) != 0; });
    std::erase_if(m_mid_order, [&](const fs::path& p) { return paths.count(p) != 0; });
    // Only waiting requests can be withdrawn. One that a worker has already taken still runs, and
    // store discards its copies if the entry is still missing.
    m_queue->forget([&](const fs::path& p) { return paths.count(p) != 0; });
}

void Thumbs::sweep(const session::Session& session) {
    ++m_frame;
    std::set<fs::path, session::PathLess> gone;
    // The walk over all photos is made only when the session's count has changed since the last
    // sweep.
    if (session.prunes != m_pruned) {
        m_pruned = session.prunes;
        std::erase_if(m_renders, [&](const auto& r) { return session.find(r.first) == nullptr; });
        std::set<fs::path, session::PathLess> shown;
        for (const auto& photo : session.photos) {
            if (photo.visible()) shown.insert(photo.path);
        }
        // Judged by path, so a file stays while at least one visible photo uses it.
        for (const auto& [path, e] : m_entries) {
            if (!shown.count(path)) gone.insert(path);
        }
    }
    if (m_entries.size() > TRIM_ABOVE) {
        std::vector<std::pair<std::uint64_t, const fs::path*>> order;
        order.reserve(m_entries.size());
        // The pointers refer to keys inside the map, so no entry may be erased before `gone` has
        // its own copies of the paths.
        for (const auto& [path, e] : m_entries) order.emplace_back(e.last_used, &path);
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return file::compare_paths(*a.second, *b.second) < 0;
        });
        // With 251 entries the 51 oldest go. Entries already in `gone` are counted too, so fewer
        // than 200 may remain. The subtraction cannot wrap, because this branch needs more than
        // TRIM_ABOVE entries.
        for (std::size_t i = 0; i < order.size() - TRIM_TO; ++i) gone.insert(*order[i].second);
    }
    if (!gone.empty()) forget(gone);
    // Renders need a limit of their own, since one file can have many photos; equal frames are
    // ordered by photo id.
    if (m_renders.size() > TRIM_ABOVE) {
        std::vector<std::pair<std::uint64_t, session::PhotoId>> order;
        order.reserve(m_renders.size());
        for (const auto& [id, r] : m_renders) order.emplace_back(r.last_used, id);
        std::sort(order.begin(), order.end());
        for (std::size_t i = 0; i < order.size() - TRIM_TO; ++i) m_renders.erase(order[i].second);
    }
}

}  // namespace app::thumbs
