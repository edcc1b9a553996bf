/*
 * Sorts a list of files and folders into photos to decode, and counts of raw files, other files
 * and subfolders. gather looks one level into each folder and passes its entries, like the files
 * named directly, to Gathered::file, which decides by extension alone and never opens a file. The
 * first raw and first other path are kept beside their counts. Repeated photos are removed at the
 * end, in the order given; the counts keep their repeats.
 */
#include "decode/gather.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace decode {
namespace {

// Entries must be lower case and without the dot, the form extension_of returns.
constexpr std::array<std::string_view, 8> photo_extensions = {"jpg", "jpeg", "png", "tif", "tiff", "heic", "heif", "hif"};
constexpr std::array<std::string_view, 26> raw_extensions = {
    "3fr", "arw", "cr2", "cr3", "crw", "dcr", "dng", "erf", "fff", "iiq", "kdc", "mef", "mos",
    "mrw", "nef", "nrw", "orf", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length: 0xC3 shifted right by 5 is 6, so two
        // bytes. A continuation byte in lead position gives 0 and is refused.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, const std::optional<std::string>& ext) {
    return ext && std::find(list.begin(), list.end(), *ext) != list.end();
}

}  // namespace

std::optional<std::string> extension_of(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (name == "..") return std::nullopt;
    const auto dot = name.rfind('.');
    // A name whose only dot comes first, such as .jpg, has no extension. A trailing dot gives an
    // empty one, which matches neither list.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    if (!valid_utf8(ext)) return std::nullopt;
    // Only ASCII letters are lowered, so the result does not depend on the locale and multi-byte
    // characters stay intact.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool is_raw(const std::filesystem::path& path) { return among(raw_extensions, extension_of(path)); }

void Gathered::file(const std::filesystem::path& path) {
    const auto ext = extension_of(path);
    if (among(photo_extensions, ext)) {
        photos.push_back(path);
    } else if (among(raw_extensions, ext)) {
        ++raw_files;
        if (!first_raw) first_raw = path;
    } else {
        other(path);
    }
}

void Gathered::other(const std::filesystem::path& path) {
    ++other_files;
    if (!first_other) first_other = path;
}

Gathered gather(const std::vector<std::filesystem::path>& paths) {
    Gathered g;
    for (const auto& path : paths) {
        std::error_code ec;
        // A path that cannot be examined is treated as a file, so a missing photo still reaches
        // the list.
        if (!std::filesystem::is_directory(path, ec) || ec) {
            g.file(path);
            continue;
        }
        std::filesystem::directory_iterator it(path, ec), end;
        if (ec) continue;
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            const std::string name = it->path().filename().string();
            // Hidden entries are skipped only inside folders; one named directly is still sorted.
            if (name.empty() || name[0] == '.') continue;
            const auto entry = path / it->path().filename();
            std::error_code dec;
            // status follows symbolic links, so a link to a photo counts as the photo. Subfolders
            // are counted but not entered.
            const auto status = std::filesystem::status(entry, dec);
            if (dec || std::filesystem::is_regular_file(status))
                g.file(entry);  // one that cannot be looked up is reported by the decoder
            else if (std::filesystem::is_directory(status))
                ++g.folders;
            else
                g.other(entry);
        }
    }
    // Repeats go, the first occurrence stays; paths compare component by component.
    std::set<std::filesystem::path> seen;
    // A separate vector keeps the input order, which the sorted set would lose. The set stores its
    // own copy before the path is moved.
    std::vector<std::filesystem::path> unique;
    for (auto& p : g.photos)
        if (seen.insert(p).second) unique.push_back(std::move(p));
    g.photos = std::move(unique);
    return g;
}

}  // namespace decode
