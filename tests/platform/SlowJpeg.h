#pragma once
// A progressive JPEG whose decode takes long while it takes little memory: `side` x
// `side`, three components at full resolution, every coefficient of each in 14 scans
// of its own (a first scan and 13 refinements), 2649 scans in all, each a pass over
// every block. All coefficients are zero (mid grey), so a scan is a few bytes of
// end-of-band runs: 4096 a side is about 170 KB and 10 s of decoding. `side`: at
// least 1024.

#include <string>

namespace platform {

std::string SlowJpeg(int side);

}  // namespace platform
