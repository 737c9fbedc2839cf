#include "platform/remote/AnsweredPicture.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/remote/MemoryFile.h"
#include "platform/remote/SparePixelFile.h"

namespace platform::remote {

namespace {

struct MappedFile {
  void* block;
  process::UniqueFd file;
};

// The pictures' mappings and the files behind them, held until the picture ends so
// that a large one's file can go back to the decoder for the next picture.
std::mutex mutex;
std::vector<MappedFile> mapped;

void Unmap(void* block, size_t bytes) {
  munmap(block, bytes);
  process::UniqueFd file;
  {
    const std::lock_guard lock(mutex);
    const auto it = std::find_if(mapped.begin(), mapped.end(),
                                 [block](const MappedFile& m) { return m.block == block; });
    if (it == mapped.end()) return;
    file = std::move(it->file);
    mapped.erase(it);
  }
  // Unmapped above: nothing here reads the file once it is given.
  SparePixelFile::Pictures().Give(std::move(file));
}

}  // namespace

std::optional<codec::PixelBuffer> AnsweredPixels(int64_t width, int64_t height, uint64_t stride,
                                                 uint64_t blockBytes, process::UniqueFd pixels,
                                                 const codec::DecodeOptions& options) {
  if (!pixels.Valid()) return std::nullopt;
  if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX ||
      stride < static_cast<uint64_t>(width) || stride > static_cast<uint64_t>(INT_MAX))
    return std::nullopt;
  // Sides and stride fit 31 bits each: the products below fit 64.
  if (static_cast<uint64_t>(width * height) * 4 > static_cast<uint64_t>(options.maxPixelBytes))
    return std::nullopt;
  const uint64_t needed = stride * static_cast<uint64_t>(height) * 4;
  if (blockBytes < needed || blockBytes > std::numeric_limits<size_t>::max() ||
      !SealedAndLongEnough(pixels.Get(), blockBytes, false))
    return std::nullopt;
  // Shared and writable: the picture is drawn on where it lies, and the decoder has
  // let go of the file once it answered (it keeps no file it sent). Mapped whole at once: the
  // picture is read over all its pages as soon as it is painted.
  const size_t bytes = static_cast<size_t>(blockBytes);
  void* block =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, pixels.Get(), 0);
  if (block == MAP_FAILED) return std::nullopt;
  try {
    const std::lock_guard lock(mutex);
    mapped.push_back({block, std::move(pixels)});
  } catch (...) {
    munmap(block, bytes);
    return std::nullopt;
  }
  return codec::PixelBuffer::Adopt(static_cast<uint32_t*>(block), bytes, static_cast<int>(width),
                                   static_cast<int>(height), stride, Unmap);
}

std::optional<codec::Picture> AnsweredPicture(const DecodeAnswer& answer, process::UniqueFd pixels,
                                              const codec::DecodeOptions& options) {
  if (answer.decoded == 0) return std::nullopt;
  std::optional<codec::PixelBuffer> buffer = AnsweredPixels(
      answer.width, answer.height, answer.stride, answer.blockBytes, std::move(pixels), options);
  if (!buffer) return std::nullopt;
  codec::Picture picture;
  picture.pixels = std::move(*buffer);
  picture.frames = answer.frames > 0 ? answer.frames : 1;
  return picture;
}

}  // namespace platform::remote
