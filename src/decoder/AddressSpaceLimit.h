#pragma once
// The decoder program's address space, limited before each decode to what the picture
// may take plus what the process needs to run: a library whose working memory no unit
// counts then fails its allocation (and the decode with it) instead of taking the
// machine.

#include <cstdint>

namespace decoder {

// For a decode whose picture may take `maxPixelBytes` (INT64_MAX: no limit).
void LimitAddressSpace(int64_t maxPixelBytes);

}  // namespace decoder
