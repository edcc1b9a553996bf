#!/bin/sh
# Runs the command where this processor has the AVX-512 the kernels pick;
# elsewhere exits 77, which CTest counts as skipped.
for f in avx512f avx512dq avx512vl avx512bw; do
  grep -qw "$f" /proc/cpuinfo || exit 77
done
exec "$@"
