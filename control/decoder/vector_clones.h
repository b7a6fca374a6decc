#pragma once
// QV_VECTOR_CLONES marks a function whose loops the compiler vectorises: it gets a second copy
// built for AVX2, picked once when the program starts on a processor that has it; the plain
// copy stays baseline x86-64 (SSE2), so nothing beyond that is needed to run. AVX2 does not
// bring fused multiply-add, so both copies do the same float operations in the same order and
// give the same results. Clones are dispatched through an indirect call the compiler may take
// for one that cannot throw: functions marked with this must not throw.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define QV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QV_VECTOR_CLONES
#endif
