#include "platform/remote/AnsweredPicture.h"

#include <sys/mman.h>

#include <climits>
#include <limits>

#include "platform/remote/MemoryFile.h"

namespace platform::remote {

namespace {

void Unmap(void* block, size_t bytes) {
  munmap(block, bytes);
}

}  // namespace

std::optional<codec::Picture> AnsweredPicture(const DecodeAnswer& answer, process::UniqueFd pixels,
                                              const codec::DecodeOptions& options) {
  if (answer.decoded == 0 || !pixels.Valid()) return std::nullopt;
  const int64_t width = answer.width, height = answer.height;
  if (width <= 0 || height <= 0 || answer.stride < static_cast<uint64_t>(width) ||
      answer.stride > static_cast<uint64_t>(INT_MAX))
    return std::nullopt;
  // Sides and stride fit 31 bits each: the products below fit 64.
  if (static_cast<uint64_t>(width * height) * 4 > static_cast<uint64_t>(options.maxPixelBytes))
    return std::nullopt;
  const uint64_t needed = answer.stride * static_cast<uint64_t>(height) * 4;
  if (answer.blockBytes < needed || answer.blockBytes > std::numeric_limits<size_t>::max() ||
      !SealedAndLongEnough(pixels.Get(), answer.blockBytes, false))
    return std::nullopt;
  // Shared and writable: the picture is drawn on where it lies, and the decoder has
  // let go of the file once it answered. Mapped whole at once: the picture is read
  // over all its pages as soon as it is painted.
  const size_t bytes = static_cast<size_t>(answer.blockBytes);
  void* block =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, pixels.Get(), 0);
  if (block == MAP_FAILED) return std::nullopt;
  codec::Picture picture;
  picture.pixels =
      codec::PixelBuffer::Adopt(static_cast<uint32_t*>(block), bytes, static_cast<int>(width),
                                static_cast<int>(height), answer.stride, Unmap);
  picture.frames = answer.frames > 0 ? answer.frames : 1;
  return picture;
}

}  // namespace platform::remote
