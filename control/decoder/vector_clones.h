#pragma once
// QV_VECTOR_CLONES marks a function whose loops the compiler vectorises: beside the plain copy,
// built for baseline x86-64 (SSE2) so that nothing more is needed to run, it gets copies for
// AVX2 and for AVX-512 (x86-64-v4), one of which is picked once when the program starts on a
// processor that has it. The sources built with it are compiled with -ffp-contract=off: no
// multiply and add is fused, so every copy does the same float operations in the same order
// and gives the same results. Clones are reached through an indirect call the compiler may
// take for one that cannot throw: functions marked with this must not throw.
// ThreadSanitizer's runtime is not ready when the clone resolvers run at load time.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_NO_CLONES_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QV_NO_CLONES_UNDER_TSAN 1
#endif

#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(QV_NO_CLONES_UNDER_TSAN)
#define QV_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define QV_VECTOR_CLONES
#endif
