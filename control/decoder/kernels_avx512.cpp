// The decoder's kernels built for the avx512 instruction set (flags in CMakeLists.txt).
#define QV_KERNEL_TABLE kKernelsAvx512
#define QV_KERNEL_ISA KernelIsa::kAvx512
#define QV_KERNEL_NAME "avx512"
#define QV_KERNEL_SPAN 16
#include "control/decoder/kernels_impl.h"
