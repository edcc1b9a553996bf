// stb: the interface toolkit's font atlas packing.
#include "libraries/stubs.hpp"

// The stubs define these names as global symbols within the executable, so a source file that also
// compiled stb's implementation with external linkage would clash with them when linking.
#define KAVRIK_STB_CALLS(X) \
    X(stbrp_init_target) \
    X(stbrp_pack_rects) \
    X(stbtt_FindGlyphIndex) \
    X(stbtt_GetFontOffsetForIndex) \
    X(stbtt_GetFontVMetrics) \
    X(stbtt_GetGlyphBitmapBoxSubpixel) \
    X(stbtt_GetPackedQuad) \
    X(stbtt_InitFont) \
    X(stbtt_PackBegin) \
    X(stbtt_PackEnd) \
    X(stbtt_PackFontRangesRenderIntoRects) \
    X(stbtt_ScaleForMappingEmToPixels) \
    X(stbtt_ScaleForPixelHeight)

#define KAVRIK_STB_STUB(name) KAVRIK_LIBRARY_STUB(stb, name)
KAVRIK_LIBRARY_TABLE(stb, "libstb.so.0", KAVRIK_STB_CALLS, KAVRIK_STB_STUB)
