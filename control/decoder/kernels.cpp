/*
 * Picks which instruction-set build of the decoder kernels is in use. Supported asks the processor
 * for its features. At first use, StartupKernels takes the widest supported set, or a supported
 * one named in the environment. Active holds that choice as an atomic pointer. Kernels reads it,
 * and SelectKernels replaces it. KernelsFor maps a set to its table whether or not the processor
 * can run it.
 */
#include "control/decoder/kernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace quorvex::decoder {

// Defined by the per-instruction-set builds of kernels_impl.h.
extern const DecoderKernels kKernelsScalar;
#if defined(QV_DECODER_X86_KERNELS)
extern const DecoderKernels kKernelsSse2;
extern const DecoderKernels kKernelsAvx2;
extern const DecoderKernels kKernelsAvx512;
#endif

namespace {

bool Supported(KernelIsa isa) {
    switch (isa) {
        case KernelIsa::kScalar: return true;
#if defined(QV_DECODER_X86_KERNELS)
        case KernelIsa::kSse2: return true;  // baseline x86-64
        case KernelIsa::kAvx2: return __builtin_cpu_supports("avx2");
        case KernelIsa::kAvx512:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
                   __builtin_cpu_supports("avx512vl");
#endif
        // Without the x86 builds the vector sets land here, so only the scalar set counts as
        // supported.
        default: return false;
    }
}

// Order matters: StartupKernels keeps the last supported entry, so each entry must be wider than
// the one before.
constexpr KernelIsa kAllIsas[] = {KernelIsa::kScalar, KernelIsa::kSse2, KernelIsa::kAvx2, KernelIsa::kAvx512};

// The widest set, unless the environment names another one this processor has.
const DecoderKernels* StartupKernels() {
    KernelIsa best = KernelIsa::kScalar;
    for (KernelIsa isa : kAllIsas) {
        if (Supported(isa)) best = isa;
    }
    if (const char* forced = std::getenv("QUORVEX_DECODER_KERNELS")) {
        for (KernelIsa isa : kAllIsas) {
            // A name that matches no set, or a set this processor lacks, leaves the widest choice
            // in place.
            if (std::strcmp(forced, KernelIsaName(isa)) == 0 && Supported(isa)) best = isa;
        }
    }
    return &KernelsFor(best);
}

std::atomic<const DecoderKernels*>& Active() {
    // Initialised on the first call only, so the features are probed and the environment read
    // once.
    static std::atomic<const DecoderKernels*> active{StartupKernels()};
    return active;
}

}  // namespace

const DecoderKernels& Kernels() { return *Active().load(std::memory_order_acquire); }

std::vector<KernelIsa> SupportedKernelIsas() {
    std::vector<KernelIsa> isas;
    for (KernelIsa isa : kAllIsas) {
        if (Supported(isa)) isas.push_back(isa);
    }
    return isas;
}

const DecoderKernels& KernelsFor(KernelIsa isa) {
    switch (isa) {
#if defined(QV_DECODER_X86_KERNELS)
        case KernelIsa::kSse2: return kKernelsSse2;
        case KernelIsa::kAvx2: return kKernelsAvx2;
        case KernelIsa::kAvx512: return kKernelsAvx512;
#endif
        default: return kKernelsScalar;
    }
}

bool SelectKernels(KernelIsa isa) {
    if (!Supported(isa)) return false;
    // The release store pairs with the acquire load in Kernels, so a reader that sees the new
    // pointer also sees its table.
    Active().store(&KernelsFor(isa), std::memory_order_release);
    return true;
}

const char* KernelIsaName(KernelIsa isa) {
    // Indexed by the enum's value, so these names must keep the order of KernelIsa.
    static constexpr const char* kNames[] = {"scalar", "sse2", "avx2", "avx512"};
    return kNames[static_cast<int>(isa)];
}

}  // namespace quorvex::decoder
