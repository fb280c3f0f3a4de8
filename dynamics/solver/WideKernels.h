#pragma once

// The loops over large clamped blocks (factorisations, substitutions,
// products, rotations) are built twice, for processors with AVX2 and for
// every other x86-64, and the loader picks one when the program starts. The
// two give the same bits: the wider build does more of the same independent
// operations at once, with no fused multiply-add (which rounds once where
// two operations round twice) and no sum taken in another order. Elsewhere
// there is one build: other processors; Clang, which wants the attribute on
// a function's first declaration (the fuzzer's build); the sanitizers,
// whose runtime (ThreadSanitizer's) is not yet up when the loader picks a
// version, and whose builds are for finding faults rather than for speed;
// and TOK_NO_WIDE_KERNELS, for measuring the difference.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__has_attribute) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__) && !defined(TOK_NO_WIDE_KERNELS)
#if __has_attribute(target_clones)
#define TOK_WIDE_KERNELS 1
// One body, built twice.
#define TOK_WIDE_KERNEL __attribute__((target_clones("avx2", "default")))
// Two bodies of one function, where the wide one is written for the width.
#define TOK_WIDE_VERSION __attribute__((target("avx2")))
#define TOK_BASE_VERSION __attribute__((target("default")))
#endif
#endif
#ifndef TOK_WIDE_KERNELS
#define TOK_WIDE_KERNELS 0
#define TOK_WIDE_KERNEL
#define TOK_BASE_VERSION
#endif
