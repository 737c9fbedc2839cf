#include "ApngWriter.h"

#include "PngWriter.h"

namespace codec_test {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The frame's pixels as RGBA rows, filtered and compressed as IDAT would hold them.
std::vector<uint8_t> FrameData(const ApngFrame& f) {
  PngRecipe recipe;
  recipe.width = f.width, recipe.height = f.height;
  for (const uint32_t p : f.pixels)
    for (const int shift : {16, 8, 0, 24})
      recipe.samples.push_back(static_cast<uint16_t>(p >> shift & 0xFF));
  return ZlibCompress(FilteredImageData(recipe));
}

}  // namespace

ApngFrame SolidApngFrame(uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                         uint32_t argb, uint8_t dispose, uint8_t blend) {
  ApngFrame f;
  f.left = left, f.top = top, f.width = width, f.height = height;
  f.pixels.assign(size_t{width} * height, argb);
  f.dispose = dispose, f.blend = blend;
  return f;
}

std::vector<uint8_t> WriteApng(uint32_t width, uint32_t height,
                               const std::vector<ApngFrame>& frames, uint32_t plays,
                               const ApngFrame* defaultImage) {
  std::vector<PngChunk> chunks;
  chunks.push_back({"IHDR", HeaderData(width, height, 8, 6, false)});
  std::vector<uint8_t> control;
  Put32(control, static_cast<uint32_t>(frames.size()));
  Put32(control, plays);
  chunks.push_back({"acTL", control});
  if (defaultImage != nullptr) chunks.push_back({"IDAT", FrameData(*defaultImage)});
  uint32_t sequence = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const ApngFrame& f = frames[i];
    std::vector<uint8_t> fc;
    Put32(fc, sequence++);
    for (const uint32_t v : {f.width, f.height, f.left, f.top}) Put32(fc, v);
    fc.push_back(static_cast<uint8_t>(f.delayNum >> 8));
    fc.push_back(static_cast<uint8_t>(f.delayNum));
    fc.push_back(static_cast<uint8_t>(f.delayDen >> 8));
    fc.push_back(static_cast<uint8_t>(f.delayDen));
    fc.push_back(f.dispose);
    fc.push_back(f.blend);
    chunks.push_back({"fcTL", fc});
    const std::vector<uint8_t> data = FrameData(f);
    if (i == 0 && defaultImage == nullptr) {
      chunks.push_back({"IDAT", data});
    } else {
      std::vector<uint8_t> fd;
      Put32(fd, sequence++);
      fd.insert(fd.end(), data.begin(), data.end());
      chunks.push_back({"fdAT", fd});
    }
  }
  chunks.push_back({"IEND", {}});
  return Assemble(chunks);
}

}  // namespace codec_test
