// The decoder's kernels built for the avx2 instruction set (flags in CMakeLists.txt).
#define QV_KERNEL_TABLE kKernelsAvx2
#define QV_KERNEL_ISA KernelIsa::kAvx2
#define QV_KERNEL_NAME "avx2"
#define QV_KERNEL_SPAN 8
#include "control/decoder/kernels_impl.h"
