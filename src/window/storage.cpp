/*
 * Caches one text per key over one file per key. Every read or change goes through entry(), which
 * loads the file the first time a key is seen and remembers the outcome. Changes stay in memory
 * under a dirty mark until flush() writes them out, so anything set after the last flush() is
 * lost.
 */
#include "window/storage.hpp"

#include <sys/stat.h>

#include <cassert>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "file/file.hpp"

namespace window {

namespace {

constexpr std::uintmax_t MAX_VALUE_BYTES = 64u << 20;

std::optional<std::string> read_value(const std::filesystem::path& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > MAX_VALUE_BYTES) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file sets failbit on `text`, not on `in`, so it gives an empty string rather than
    // none.
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

}  // namespace

bool Storage::valid_key(std::string_view key) {
    if (key.empty() || key.size() > 64) return false;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::filesystem::path Storage::path_of(std::string_view key) const {
    assert(valid_key(key) && "storage keys are the program's own names");
    return m_folder / fmt::format("{}.state", key);
}

Storage::Entry& Storage::entry(std::string_view key) {
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        // A key without a readable file is cached as none and not looked up again. Map nodes never
        // move, so the returned reference survives later insertions.
        it = m_entries.emplace(std::string(key), Entry{read_value(path_of(key)), false}).first;
    }
    return it->second;
}

std::optional<std::string> Storage::get_string(std::string_view key) { return entry(key).value; }

void Storage::set_string(std::string_view key, std::string value) {
    Entry& e = entry(key);
    // Setting the text already on disk writes nothing. None differs from an empty string, so "" on
    // a new key still makes a file.
    if (e.value == value) return;
    e.value = std::move(value);
    e.dirty = true;
}

util::Result<void, std::string> Storage::flush() {
    bool any = false;
    for (const auto& [key, e] : m_entries) any = any || e.dirty;
    if (!any) return {};
    std::error_code ec;
    if (!std::filesystem::is_directory(m_folder, ec)) {
        std::filesystem::create_directories(m_folder, ec);
        if (ec) return util::fail(fmt::format("cannot write {}: {}", m_folder.string(), ec.message()));
        ::chmod(m_folder.c_str(), 0700);
    }
    std::string first_error;
    for (auto& [key, e] : m_entries) {
        if (!e.dirty || !e.value) continue;
        auto path = path_of(key);
        auto written = file::write(path, std::string_view(*e.value));
        // A failed key stays dirty for the next flush() and the remaining keys are still tried;
        // the error names the first failure in key order.
        if (!written) {
            if (first_error.empty()) first_error = fmt::format("cannot write {}: {}", path.string(), written.error().message);
            continue;
        }
        e.dirty = false;
    }
    if (!first_error.empty()) return util::fail(std::move(first_error));
    return {};
}

}  // namespace window
