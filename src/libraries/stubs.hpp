#pragma once
// How a library's calls are stood in for until it is opened. Each call named
// in a library's table gets a stub with the call's own symbol name (hidden, so
// nothing outside the executable binds to it) and a slot. The stub jumps
// through its slot; an empty slot sends it to the resolver, which keeps the
// argument registers, opens the library, fills every slot and jumps on. Once
// open, a call costs one load and one indirect jump more than a linked one.
//
// The stubs are a tail jump, so they pass any signature through unchanged:
// callers are compiled against the library's headers as if it were linked.
#include <cstddef>
#include <optional>
#include <string>

#if !defined(__x86_64__) || !defined(__ELF__)
#error "the stubs for libraries opened on first use are written for x86-64 ELF"
#endif

namespace libraries {

// One library: its file name, its calls as "name\0name\0...", and the slots
// the stubs jump through, in the same order.
struct Table {
    const char* soname;
    const char* names;
    std::size_t count;
    void** slots;
};

// Opens the library and fills every slot; the reason when it cannot, and then
// no slot is touched.
std::optional<std::string> load(const Table& table);

}  // namespace libraries

// In the stub, r11 and r10 carry the slot and the library's first slot to the
// resolver: neither holds an argument in the System V calling convention.
#define KAVRIK_LIBRARY_STUB(lib, name)                   \
    ".globl " #name "\n"                                 \
    ".hidden " #name "\n"                                \
    ".type " #name ", @function\n"                       \
    ".p2align 4\n" #name ":\n"                           \
    ".cfi_startproc\n"                                   \
    "  movq kavrik_slot_" #name "(%rip), %r11\n"         \
    "  testq %r11, %r11\n"                               \
    "  jz 1f\n"                                          \
    "  jmpq *%r11\n"                                     \
    "1:\n"                                               \
    "  leaq kavrik_slot_" #name "(%rip), %r11\n"         \
    "  leaq kavrik_slots_" #lib "(%rip), %r10\n"         \
    "  jmp kavrik_library_resolve\n"                     \
    ".cfi_endproc\n"                                     \
    ".size " #name ", .-" #name "\n"                     \
    ".pushsection .bss.kavrik_slots_" #lib ",\"aw\",@nobits\n" \
    "kavrik_slot_" #name ": .zero 8\n"                   \
    ".popsection\n"

#define KAVRIK_LIBRARY_NAME(name) #name "\0"
#define KAVRIK_LIBRARY_ONE(name) +1

// KAVRIK_LIBRARY_TABLE(lib, "libfoo.so.1", CALLS, stub) defines the stubs of
// every name in the X-macro CALLS and libraries::lib_table(), the library's
// Table. `stub` is the file's own `#define STUB(name) KAVRIK_LIBRARY_STUB(lib, name)`.
#define KAVRIK_LIBRARY_TABLE(lib, soname_text, CALLS, stub)                              \
    asm(".pushsection .bss.kavrik_slots_" #lib ",\"aw\",@nobits\n"                       \
        ".p2align 3\n"                                                                    \
        ".hidden kavrik_slots_" #lib "\n"                                                 \
        ".globl kavrik_slots_" #lib "\n"                                                  \
        "kavrik_slots_" #lib ":\n"                                                        \
        ".popsection\n"                                                                   \
        ".pushsection .text\n" CALLS(stub) ".popsection\n");                              \
    extern "C" __attribute__((visibility("hidden"))) void* kavrik_slots_##lib[];         \
    namespace libraries {                                                                 \
    Table lib##_table() {                                                                 \
        return Table{soname_text, CALLS(KAVRIK_LIBRARY_NAME), 0 CALLS(KAVRIK_LIBRARY_ONE), \
                     kavrik_slots_##lib};                                                 \
    }                                                                                     \
    }
