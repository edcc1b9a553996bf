// FFTW: the halation's transforms, only when a photo has halation.
#include "libraries/stubs.hpp"

#define KAVRIK_FFTW_CALLS(X) \
    X(fftw_execute_dft) \
    X(fftw_free) \
    X(fftw_malloc) \
    X(fftw_plan_dft_1d)

#define KAVRIK_FFTW_STUB(name) KAVRIK_LIBRARY_STUB(fftw, name)
KAVRIK_LIBRARY_TABLE(fftw, "libfftw3.so.3", KAVRIK_FFTW_CALLS, KAVRIK_FFTW_STUB)
