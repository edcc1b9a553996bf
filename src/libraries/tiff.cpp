// libtiff and the codecs it stands on (WebP, ZSTD, LZMA, LERC, JBIG, deflate): TIFF photos and 16-bit TIFF exports.
#include "libraries/stubs.hpp"

// TIFFGetField, TIFFGetFieldDefaulted and TIFFSetField are variadic. The stub never needs to know
// their arguments: it leaves the registers and the stack as the caller set them, and register al
// still tells how many vector registers are in use.
#define KAVRIK_TIFF_CALLS(X) \
    X(TIFFClientOpenExt) \
    X(TIFFClose) \
    X(TIFFComputeStrip) \
    X(TIFFComputeTile) \
    X(TIFFCreateDirectory) \
    X(TIFFCreateEXIFDirectory) \
    X(TIFFCreateGPSDirectory) \
    X(TIFFFdOpenExt) \
    X(TIFFFieldDataType) \
    X(TIFFFieldPassCount) \
    X(TIFFFieldReadCount) \
    X(TIFFFieldSetGetCountSize) \
    X(TIFFFieldSetGetSize) \
    X(TIFFFieldWithTag) \
    X(TIFFFindField) \
    X(TIFFFlush) \
    X(TIFFFreeDirectory) \
    X(TIFFGetField) \
    X(TIFFGetFieldDefaulted) \
    X(TIFFIsTiled) \
    X(TIFFMergeFieldInfo) \
    X(TIFFOpenExt) \
    X(TIFFOpenOptionsAlloc) \
    X(TIFFOpenOptionsFree) \
    X(TIFFOpenOptionsSetErrorHandlerExtR) \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc) \
    X(TIFFOpenOptionsSetWarningHandlerExtR) \
    X(TIFFReadEncodedStrip) \
    X(TIFFReadEncodedTile) \
    X(TIFFReadScanline) \
    X(TIFFScanlineSize64) \
    X(TIFFSetField) \
    X(TIFFSetTagExtender) \
    X(TIFFStripSize) \
    X(TIFFTileSize) \
    X(TIFFWriteCustomDirectory) \
    X(TIFFWriteDirectory) \
    X(TIFFWriteRawStrip)

#define KAVRIK_TIFF_STUB(name) KAVRIK_LIBRARY_STUB(tiff, name)
// The codecs need no tables of their own, since the loader brings in whatever libtiff depends on;
// if one of those cannot be found, opening libtiff fails with the loader's reason.
KAVRIK_LIBRARY_TABLE(tiff, "libtiff.so.6", KAVRIK_TIFF_CALLS, KAVRIK_TIFF_STUB)
