// The decoder's kernels built for the sse2 instruction set (flags in CMakeLists.txt).
#define QV_KERNEL_TABLE kKernelsSse2
#define QV_KERNEL_ISA KernelIsa::kSse2
#define QV_KERNEL_NAME "sse2"
#define QV_KERNEL_SPAN 4
#include "control/decoder/kernels_impl.h"
