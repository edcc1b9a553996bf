#pragma once
// The window's key-value storage of small state kept between runs: one text
// per key, each in a file of its own, "<key>.state" in the storage folder.
// Values are read on first use and written by flush() (the shell flushes
// after every save of the application and at exit), durably through
// file::write. UI thread only.
//
//   if (auto text = storage.get_string("app")) state = read(*text);
//   storage.set_string("app", write(state));
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace window {

class Storage {
public:
    explicit Storage(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    const std::filesystem::path& folder() const { return m_folder; }

    // Keys are our own names: lower-case letters, digits, '_' and '-'.
    static bool valid_key(std::string_view key);
    // The file that holds the key's value.
    std::filesystem::path path_of(std::string_view key) const;

    // The stored text, or none when the key was never stored (or its file
    // cannot be read, or is larger than 64 MiB).
    std::optional<std::string> get_string(std::string_view key);
    // Replaces the key's text; written by the next flush().
    void set_string(std::string_view key, std::string value);

    // Writes every key changed since the last flush, creating the folder
    // (mode 0700) when needed. On failure the keys stay changed, and the
    // error names the file: "cannot write {path}: {reason}".
    util::Result<void, std::string> flush();

private:
    struct Entry {
        std::optional<std::string> value;
        bool dirty = false;
    };
    Entry& entry(std::string_view key);

    std::filesystem::path m_folder;
    std::map<std::string, Entry, std::less<>> m_entries;
};

}  // namespace window
