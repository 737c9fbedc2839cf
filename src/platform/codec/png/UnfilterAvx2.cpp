// The vector unfilter kernels built for AVX2 (flags set in CMakeLists.txt).
#define IMAGEVCL_UNFILTER_ENTRY VectorKernelsAvx2
#define IMAGEVCL_CONVERT_ENTRY VectorConvertAvx2
#include "platform/codec/png/UnfilterVector.inc"
