// Forced into every file of the fuzz build (scripts/fuzz-decode): clang 14
// with libstdc++ 12 lacks std::source_location, which needs a compiler
// builtin that clang gained in version 15. This stand-in is only for that
// build; the program itself is built with g++.
#pragma once
#if defined(__clang__) && __clang_major__ < 15 && defined(__cplusplus) && __cplusplus > 201703L
#include <version>
#if !defined(__cpp_lib_source_location)
namespace std {
struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             const char* function = __builtin_FUNCTION(),
                                             unsigned line = __builtin_LINE(),
                                             unsigned column = __builtin_COLUMN()) noexcept {
        source_location s;
        s.m_file = file;
        s.m_function = function;
        s.m_line = line;
        s.m_column = column;
        return s;
    }
    constexpr const char* file_name() const noexcept { return m_file; }
    constexpr const char* function_name() const noexcept { return m_function; }
    constexpr unsigned line() const noexcept { return m_line; }
    constexpr unsigned column() const noexcept { return m_column; }

    const char* m_file = "";
    const char* m_function = "";
    unsigned m_line = 0;
    unsigned m_column = 0;
};
}  // namespace std
#endif
#endif
