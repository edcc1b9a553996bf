#pragma once
// Files compiled into the program (fonts, icons): the assembler copies the
// file's bytes into the read-only data of the object, so nothing is read
// from disk at run time. The path is a string literal, usually a compile
// definition set by the build (which also lists the file as a dependency).
//
//   KAVRIK_EMBED(kavrik_font_sans, KAVRIK_FONT_SANS)
//   std::span<const std::uint8_t> sans() { return KAVRIK_EMBEDDED(kavrik_font_sans); }
#include <cstdint>
#include <span>

#define KAVRIK_EMBED(symbol, path)                                                                   \
    asm(".pushsection .rodata\n"                                                                     \
        ".balign 16\n"                                                                               \
        ".global " #symbol "\n" #symbol ":\n"                                                        \
        ".incbin \"" path "\"\n"                                                                     \
        ".global " #symbol "_end\n" #symbol "_end:\n"                                                \
        ".byte 0\n"                                                                                  \
        ".popsection\n");                                                                            \
    extern "C" const std::uint8_t symbol[];                                                          \
    extern "C" const std::uint8_t symbol##_end[];

#define KAVRIK_EMBEDDED(symbol) \
    std::span<const std::uint8_t>(symbol, std::size_t(symbol##_end - symbol))
