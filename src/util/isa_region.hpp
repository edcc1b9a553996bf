#pragma once

// A region of a file built for a wider instruction set than the rest of it,
// for kernels picked at run time:
//     KV_ISA_BEGIN("avx2,fma")  ...functions...  KV_ISA_END
// g++ takes a target pragma for the functions after it; clang takes the
// attribute form, which also reaches the lambdas and template instances
// defined in the region. KV_ISA_UNFUSED inside a region keeps g++ from fusing
// multiplies and adds there; a clang build keeps them apart everywhere
// (-ffp-contract=off, set by the build), as clang fuses within an expression
// by default once FMA is on.
//
// KV_ISA_WIDE is defined where both compilers can build such regions.

#define KV_ISA_PRAGMA(x) _Pragma(#x)

#if defined(__x86_64__) && defined(__clang__)
#define KV_ISA_WIDE 1
#define KV_ISA_BEGIN(isa) KV_ISA_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define KV_ISA_END KV_ISA_PRAGMA(clang attribute pop)
#define KV_ISA_UNFUSED
#elif defined(__x86_64__) && defined(__GNUC__)
#define KV_ISA_WIDE 1
#define KV_ISA_BEGIN(isa) KV_ISA_PRAGMA(GCC push_options) KV_ISA_PRAGMA(GCC target(isa))
#define KV_ISA_END KV_ISA_PRAGMA(GCC pop_options)
#define KV_ISA_UNFUSED KV_ISA_PRAGMA(GCC optimize("fp-contract=off"))
#endif
