#pragma once

// The solver's dense loops (factors, substitutions, the SVD) on processors
// with wider vector units: each marked function is compiled twice, for AVX2
// and for the baseline, and the loader picks the one the processor runs.
// The two give the same bits: the loops vectorised are element by element
// (sums stay in their written order, and neither version fuses a multiply
// with an add), so only the width of each instruction differs. About a
// quarter off a dense pile's step where AVX2 is there.
// GCC only: clang refuses a function that becomes multiversioned after a
// call to it in the same file (the fuzzer's build). Not under the
// sanitizers either: ThreadSanitizer's runtime is not yet up when the loader
// picks a version (the program ends before main), and the sanitizer builds
// are for finding faults, not for speed. Those builds have the baseline.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(TOK_NO_WIDE_VECTORS)
#define TOK_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define TOK_WIDE_VECTORS
#endif
