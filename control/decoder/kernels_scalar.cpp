// The decoder's kernels built for the scalar instruction set (flags in CMakeLists.txt).
#define QV_KERNEL_TABLE kKernelsScalar
#define QV_KERNEL_ISA KernelIsa::kScalar
#define QV_KERNEL_NAME "scalar"
#define QV_KERNEL_SPAN 1
#include "control/decoder/kernels_impl.h"
