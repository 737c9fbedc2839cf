// The vector unfilter kernels built for SSSE3 (flags set in CMakeLists.txt).
#define IMAGEVCL_UNFILTER_ENTRY VectorKernelsSsse3
#define IMAGEVCL_CONVERT_ENTRY VectorConvertSsse3
#include "platform/codec/png/UnfilterVector.inc"
