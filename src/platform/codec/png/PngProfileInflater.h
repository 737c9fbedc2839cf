#pragma once
// An iCCP chunk's data as it arrives: the profile's name, the compression method and
// the zlib stream of the profile, inflated up to a most. The compressed data is never
// kept. A stream that inflates past the most or far past the size the profile's header
// gives (a bomb), breaks off or is not zlib's gives no profile, and inflating stops
// there, so such a chunk costs no more than the profile it claims to be.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/PixelLimit.h"

namespace platform::codec::png {

class PngProfileInflater {
 public:
  // What the profile takes is taken from `budget` as it grows and given back with it;
  // `budget` outlives this.
  PngProfileInflater(size_t most, PictureBudget& budget);
  ~PngProfileInflater();
  PngProfileInflater(const PngProfileInflater&) = delete;
  PngProfileInflater& operator=(const PngProfileInflater&) = delete;

  void Feed(std::span<const uint8_t> piece);
  // The whole profile, when its stream ended within the chunk; none otherwise. Its bytes
  // stay taken from the budget until Release.
  std::optional<std::vector<uint8_t>> Finish();
  // Gives back what a profile handed out by Finish took.
  void Release();

 private:
  void Drop();

  enum class Part { kName, kMethod, kStream, kDone, kBad } part_ = Part::kName;
  const size_t most_;
  PictureBudget& budget_;
  size_t nameBytes_ = 0;
  z_stream z_{};
  bool ready_ = false;
  std::vector<uint8_t> profile_;
  size_t made_ = 0;   // bytes of profile_ inflated
  size_t taken_ = 0;  // from the budget
};

}  // namespace platform::codec::png
