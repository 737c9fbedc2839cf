// The vector unfilter kernels built for SSE2 (flags set in CMakeLists.txt).
#define IMAGEVCL_UNFILTER_ENTRY VectorKernelsSse2
#include "platform/codec/png/UnfilterVector.inc"
