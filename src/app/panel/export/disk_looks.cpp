/*
 * Answers questions about paths from maps, going to the disk when a path has no entry yet.
 * Failures are stored like other answers, so a missing folder is not looked up again until refresh
 * or until its entry is trimmed. refresh forgets folders and canonical paths outright, but keeps a
 * profile name while the photo's modification time is unchanged.
 */
#include <system_error>

#include "app/panel/export/ui_state.hpp"
#include "export/color_space.hpp"

namespace app::export_tab {

namespace {

// A map past its size loses its first half (paths, not ages: good enough
// for a cache that a refresh rebuilds anyway).
template <class Map>
void bound(Map& map) {
    if (map.size() < DiskLooks::KEPT) return;
    auto end = map.begin();
    std::advance(end, DiskLooks::KEPT / 2);
    map.erase(map.begin(), end);
}

}  // namespace

std::optional<fs::file_time_type> DiskLooks::mtime_of(const fs::path& path) {
    ++m_lookups;
    std::error_code ec;
    const auto t = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return t;
}

bool DiskLooks::is_folder(const fs::path& folder) {
    if (auto it = m_folders.find(folder); it != m_folders.end()) return it->second;
    bound(m_folders);
    ++m_lookups;
    std::error_code ec;
    const bool yes = fs::is_directory(folder, ec) && !ec;
    m_folders.emplace(folder, yes);
    return yes;
}

std::optional<fs::path> DiskLooks::canonical_folder(const fs::path& photo) {
    if (auto it = m_canonical.find(photo); it != m_canonical.end()) return it->second;
    bound(m_canonical);
    std::optional<fs::path> out;
    if (photo.has_parent_path()) {
        ++m_lookups;
        std::error_code ec;
        fs::path canonical = fs::canonical(photo.parent_path(), ec);
        if (!ec) out = std::move(canonical);
    }
    m_canonical.emplace(photo, out);
    return out;
}

std::string DiskLooks::profile_name(const fs::path& photo) {
    if (auto it = m_profiles.find(photo); it != m_profiles.end()) return it->second.name;
    bound(m_profiles);
    Profile p;
    // The time is taken before the name is read: if the file changes in between, the older time is
    // stored and the next refresh drops the entry.
    p.mtime = mtime_of(photo);
    p.name = export_::color_space::original_name(photo);
    return m_profiles.emplace(photo, std::move(p)).first->second.name;
}

void DiskLooks::refresh() {
    m_folders.clear();
    m_canonical.clear();
    for (auto it = m_profiles.begin(); it != m_profiles.end();) {
        // Two empty times compare equal, so a photo whose time could be read neither then nor now
        // keeps its entry.
        if (mtime_of(it->first) != it->second.mtime) it = m_profiles.erase(it);
        else ++it;
    }
}

}  // namespace app::export_tab
