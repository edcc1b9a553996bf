/*
 * Recognises which photo editor sent a file and whether that file is its editing copy. The sender
 * is matched by bundle identifier first and by the name of the enclosing application bundle
 * second. For most hosts the sender alone settles the question; for Host::RapidRaw the file's
 * name, age and neighbours must agree as well. The stored words and product names are looked up by
 * the enum's numeric value.
 */
#include "app/document/host.hpp"

#include <array>
#include <string>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "file/file.hpp"
#include "util/text.hpp"

namespace app::host {

namespace fs = std::filesystem;

namespace {

// Both tables are indexed by the value of Host, so their order must follow the enum. Host::None is
// 255 and falls outside them.
constexpr std::array<std::string_view, 4> WORDS = {"capture_one", "lightroom_classic", "lightroom", "rapidraw"};
constexpr std::array<std::string_view, 4> PRODUCTS = {"Capture One", "Lightroom Classic", "Lightroom", "RapidRAW"};

// A copy the editor wrote longer ago than this is the user's own file.
constexpr std::chrono::seconds FRESH{600};

// substr stops at the end of the text, so a text shorter than `start` just compares unequal.
bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

std::optional<Host> by_identifier(std::string_view id) {
    if (starts_with(id, "com.captureone.") || starts_with(id, "com.phaseone.")) return Host::CaptureOne;
    if (starts_with(id, "com.adobe.LightroomClassic")) return Host::LightroomClassic;
    if (id == RAPIDRAW_ID) return Host::RapidRaw;
    if (id == "com.adobe.mas.lightroomCC" || id == "com.adobe.lightroomCC") return Host::Lightroom;
    return std::nullopt;
}

// The prefix matches let more text follow the name, while the two equality tests accept nothing
// after it.
std::optional<Host> by_bundle_name(std::string_view name) {
    if (starts_with(name, "Capture One")) return Host::CaptureOne;
    if (starts_with(name, "Adobe Lightroom Classic") || starts_with(name, "Lightroom Classic"))
        return Host::LightroomClassic;
    if (name == "RapidRAW") return Host::RapidRaw;
    if (name == "Adobe Lightroom") return Host::Lightroom;
    return std::nullopt;
}

// The extension after the last dot of a file name, unless that dot is the
// name's first character.
std::string_view extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// Only the last extension goes: "a.b.tif" gives "a.b". A name such as ".tif" is all stem.
std::string_view stem(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

bool is_tiff(std::string_view name) {
    const std::string ext = util::text::ascii_lower(extension(name));
    return ext == "tif" || ext == "tiff";
}

// A file that cannot be read by stat is not fresh, nor is one with a modification time in the
// future. The limit is exclusive: an age of 599 s passes, 600 s does not.
bool fresh(const fs::path& path, std::chrono::system_clock::time_point now) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                        std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return modified <= now && now - modified < FRESH;
}

// "name (12)" loses its number; any other stem stays as it is.
std::string_view without_copy_number(std::string_view s) {
    if (s.empty() || s.back() != ')') return s;
    const std::size_t open = s.rfind(" (");
    if (open == std::string_view::npos) return s;
    // The 3 stands for " (" and ")". In "name (12)" the size is 9 and open is 4, so the digits
    // start at 6 and are 2 long. The closing bracket follows the opening one, so the length cannot
    // go below zero.
    const std::string_view digits = s.substr(open + 2, s.size() - open - 3);
    if (digits.empty()) return s;
    for (char c : digits)
        if (c < '0' || c > '9') return s;
    return s.substr(0, open);
}

bool letter_or_digit(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The base of an editing copy's stem "{base}_{suffix}"; none when the stem
// has no such shape.
std::optional<std::string_view> base_name(std::string_view s) {
    // The last underscore divides the stem, so "IMG_01_edit" has the base "IMG_01". An empty base
    // or an empty suffix is refused.
    const std::size_t underscore = s.rfind('_');
    if (underscore == std::string_view::npos || underscore == 0 || underscore + 1 >= s.size()) return std::nullopt;
    const std::string_view suffix = s.substr(underscore + 1);
    int32_t at = 0;
    while (at < int32_t(suffix.size())) {
        UChar32 c = 0;
        // U8_NEXT moves `at` past one whole character and makes c negative on malformed UTF-8, so
        // the suffix is checked by character and not by byte.
        U8_NEXT(suffix.data(), at, int32_t(suffix.size()), c);
        if (c < 0 || !letter_or_digit(c)) return std::nullopt;
    }
    return s.substr(0, underscore);
}

// Another regular file in the photo's folder whose stem is `base`.
bool has_original(const fs::path& photo, std::string_view base) {
    std::error_code ec;
    // A bare file name has an empty parent path, which stands for the current folder.
    fs::directory_iterator it(photo.parent_path().empty() ? fs::path(".") : photo.parent_path(), ec);
    if (ec) return false;
    for (const fs::directory_entry& entry : it) {
        const fs::path& other = entry.path();
        if (other == photo || file::same_path(other, photo)) continue;
        // An entry whose kind cannot be read is passed over and does not end the search.
        std::error_code kind_error;
        if (!entry.is_regular_file(kind_error) || kind_error) continue;
        const std::string name = other.filename().native();
        if (!util::text::valid_utf8(name)) continue;
        // The extension does not matter but letter case does: for the base "IMG_7" both
        // "IMG_7.dng" and "IMG_7.jpg" count.
        if (stem(name) == base) return true;
    }
    return false;
}

}  // namespace

std::string_view word(Host host) {
    const auto i = static_cast<std::size_t>(host);
    return i < WORDS.size() ? WORDS[i] : std::string_view();
}

std::optional<Host> from_word(std::string_view text) {
    for (std::size_t i = 0; i < WORDS.size(); ++i)
        if (WORDS[i] == text) return static_cast<Host>(i);
    return std::nullopt;
}

std::string_view product_name(Host host) {
    const auto i = static_cast<std::size_t>(host);
    return i < PRODUCTS.size() ? PRODUCTS[i] : std::string_view();
}

std::optional<Host> from_sender(std::optional<std::string_view> bundle_id, const std::optional<fs::path>& executable) {
    // An identifier that matches no editor does not end the search; the executable's bundle is
    // tried next.
    if (bundle_id)
        if (std::optional<Host> host = by_identifier(*bundle_id)) return host;
    if (!executable) return std::nullopt;
    const std::optional<fs::path> bundle = app_bundle(*executable);
    if (!bundle) return std::nullopt;
    const std::string folder = bundle->filename().native();
    if (!util::text::valid_utf8(folder)) return std::nullopt;
    return by_bundle_name(stem(folder));
}

std::optional<fs::path> app_bundle(const fs::path& path) {
    fs::path prefix;
    // The path grows one component at a time from the front, so the outermost bundle wins:
    // "/a/X.app/b/Y.app/c" gives "/a/X.app".
    for (const fs::path& part : path) {
        prefix /= part;
        const std::string name = part.native();
        if (util::text::ascii_lower(extension(name)) == "app") return prefix;
    }
    return std::nullopt;
}

bool is_editor_copy(Host host, const fs::path& path, std::chrono::system_clock::time_point now) {
    switch (host) {
        case Host::CaptureOne:
        case Host::LightroomClassic:
        case Host::Lightroom: return true;
        case Host::None: return false;
        case Host::RapidRaw: break;
    }
    // The name and age are tested first because they are cheap; the folder is listed only for a
    // file that passes both.
    const std::string name = path.filename().native();
    if (!is_tiff(name) || !fresh(path, now)) return false;
    if (!util::text::valid_utf8(name)) return false;
    // "IMG_7_edit (2).tif" becomes "IMG_7_edit (2)", then "IMG_7_edit", then the base "IMG_7". The
    // number must go before the split, because its space and brackets would fail the suffix test.
    const std::optional<std::string_view> base = base_name(without_copy_number(stem(name)));
    return base && has_original(path, *base);
}

}  // namespace app::host
