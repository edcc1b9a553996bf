// zlib: the compressed image data of the PNG files the program writes (contact
// sheets, screenshots), from the first one.
#include "libraries/stubs.hpp"

#define KAVRIK_ZLIB_CALLS(X) \
    X(adler32) \
    X(adler32_combine) \
    X(crc32) \
    X(crc32_combine) \
    X(deflate) \
    X(deflateBound) \
    X(deflateEnd) \
    X(deflateInit2_) \
    X(deflateSetDictionary)

#define KAVRIK_ZLIB_STUB(name) KAVRIK_LIBRARY_STUB(zlib, name)
KAVRIK_LIBRARY_TABLE(zlib, "libz.so.1", KAVRIK_ZLIB_CALLS, KAVRIK_ZLIB_STUB)
