#pragma once
// The catalog files compiled into the program (generated at build time from
// src/i18n/catalogs/<language>/*.toml).
#include <cstddef>
#include <string_view>

namespace i18n::embedded {

struct File {
    const char* language;   // folder name: "es" or "en"
    const char* name;       // file name, e.g. "decode.toml"
    std::string_view text;  // the whole TOML text
};

extern const File files[];
extern const std::size_t file_count;

}  // namespace i18n::embedded
