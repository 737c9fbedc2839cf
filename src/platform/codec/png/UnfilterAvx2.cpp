// The vector unfilter kernels built for AVX2 (flags set in CMakeLists.txt).
#define IMAGEVCL_UNFILTER_ENTRY VectorKernelsAvx2
#include "platform/codec/png/UnfilterVector.inc"
