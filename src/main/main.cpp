// The executable is only this: everything else lives in the libraries.
#include <malloc.h>

#include "main/entry.hpp"

int main(int argc, char** argv) {
    // Renders allocate and free band-sized planes (tens of megabytes) over and
    // over; served by mmap each one costs a fresh round of page faults. Keep
    // them in the heap and do not hand freed memory straight back.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc accepts
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return entry::run(argc, argv);
}
