#pragma once
// HEIC files laid out as phones write them: the picture cut into square tiles, each
// coded by libheif's HEVC encoder as an image of its own, and a grid image that puts
// them together (with an alpha grid beside it when the picture has alpha). Debian's
// tools write single images only; the tests and benchmarks make grids with this.

#include <cstdint>
#include <vector>

namespace heic_grid {

struct Settings {
  int tile = 512;              // the tiles' side; the right and bottom ones are cropped
  int quality = 80;            // libheif's lossy quality, 0 to 100
  const char* chroma = "420";  // the encoder's chroma subsampling: 420, 422 or 444
  // An nclx colour description of these H.273 primaries and transfer (BT.601's matrix,
  // full range); 0: the encoder's own.
  int primaries = 0, transfer = 0;
};

// `rgba` holds `width` x `height` straight R, G, B, A bytes, rows top to bottom. With
// `alpha` the file has an alpha grid; else the A bytes are ignored. Empty when the
// encoder fails.
std::vector<uint8_t> Encode(const uint8_t* rgba, int width, int height, bool alpha,
                            const Settings& settings);

}  // namespace heic_grid
