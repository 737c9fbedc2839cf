#pragma once
// A small PNG writer of the tests' own, so a test controls every byte: the chunks
// and their order, check values, filters, how the image data is split over IDAT
// chunks and what the zlib stream holds.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace codec_test {

struct PngChunk {
  std::string type;
  std::vector<uint8_t> data;
  bool damagedCrc = false;
};

struct PngRecipe {
  uint32_t width = 1;
  uint32_t height = 1;
  uint8_t depth = 8;
  uint8_t colourType = 6;
  bool interlaced = false;
  // width * height * channels samples, row by row, each below 2^depth.
  std::vector<uint16_t> samples;
  std::vector<uint8_t> palette;       // RGB triples; PLTE when not empty
  std::vector<uint8_t> transparency;  // the tRNS chunk's data when not empty
  std::vector<uint8_t> exif;          // eXIf before the image data when not empty
  std::vector<PngChunk> colour;       // colour chunks (cICP, iCCP, ...) before PLTE, in order
  std::optional<uint32_t> frames;     // acTL before the image data
  size_t idatSize = 0;                // image data split into IDAT chunks this big; 0: one
  int filter = -1;                    // every row this filter; -1: rows cycle through all five
  bool endChunk = true;               // IEND
};

int Channels(uint8_t colourType);
// Random samples for the recipe's size and type (palette indices below `paletteSize`).
void FillRandom(PngRecipe& recipe, uint32_t seed, int paletteSize = 0);
// The filtered rows of every pass, before compression.
std::vector<uint8_t> FilteredImageData(const PngRecipe& recipe);
std::vector<uint8_t> ZlibCompress(std::span<const uint8_t> bytes, int level = 6);
std::vector<uint8_t> HeaderData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                                bool interlaced);
std::vector<PngChunk> Chunks(const PngRecipe& recipe);
// The same chunks around the given zlib stream instead of the recipe's own.
std::vector<PngChunk> ChunksWithStream(const PngRecipe& recipe, std::span<const uint8_t> zlib);
std::vector<uint8_t> Assemble(const std::vector<PngChunk>& chunks);
std::vector<uint8_t> WritePng(const PngRecipe& recipe);
// The colour chunks: iCCP with `profile` compressed by zlib (`zlib` instead when given),
// cICP, sRGB, gAMA (in 100000ths) and cHRM (white x, y, then red's, green's, blue's).
PngChunk IccpChunk(std::span<const uint8_t> profile);
PngChunk IccpChunkWithStream(std::span<const uint8_t> zlib);
PngChunk CicpChunk(uint8_t primaries, uint8_t transfer, uint8_t matrix = 0, uint8_t fullRange = 1);
PngChunk SrgbChunk();
PngChunk GamaChunk(uint32_t gamma);
PngChunk ChrmChunk(const std::array<uint32_t, 8>& xy);
// A TIFF block with one directory entry, the orientation.
std::vector<uint8_t> ExifWithOrientation(int orientation, bool littleEndian);

}  // namespace codec_test
