#pragma once
// ISA-L's streaming inflate feeding PNG rows. It takes the compressed bytes in pieces
// of any size and inflates them as they come, faster than libdeflate takes the whole
// stream at once here (ISA-L picks its kernels for the processor at run time), so the
// image data is never kept. Like ZlibRowInflater it stops once the image data is
// complete: what follows in the stream (its check value, more data, damage) is never
// looked at.
//
// Small pieces are gathered first: every call of ISA-L's inflate costs a copy of its
// 32 KiB window, so it is called on long runs of input (the image data of most PNGs
// comes in chunks of 8 KiB). With a staging area (room for all of the inflated image
// data inside the target's block) ISA-L writes there in long runs and StagedRows takes
// each row out once it is inflated; without one it writes into the rows one at a
// time, through a buffer of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/codec/png/PngScanlines.h"
#include "platform/codec/png/StagedRows.h"

namespace platform::codec::png {

class IsalRowInflater {
 public:
  // What one of these allocates besides the rows: ISA-L's state and the gathered input.
  static uint64_t MemoryBytes();

  // `rows` outlives this; with a staging area nobody else touches it until Finish.
  explicit IsalRowInflater(PngScanlines& rows, const PngStaging& staging = {});
  ~IsalRowInflater();
  IsalRowInflater(const IsalRowInflater&) = delete;
  IsalRowInflater& operator=(const IsalRowInflater&) = delete;

  // False for a broken stream, one that ends before the image data does, a row with a
  // filter type that does not exist, no memory for the inflate state, a load given up
  // (the rows' cancel flag, read at least every MiB inflated), or a build without ISA-L (each found
  // once the input it lies in is inflated, at Finish at the latest).
  bool Feed(std::span<const uint8_t> in);
  // Every row is inflated: no more input is needed.
  bool Inflated() const;
  // The image data has ended: what was gathered is inflated, and true when every row
  // is in the target (once the rows still being taken out are).
  bool Finish();

 private:
  bool Header(std::span<const uint8_t>& in);
  bool Inflate(std::span<const uint8_t> in);
  bool FeedStaged(std::span<const uint8_t> in);
  bool FeedRows(std::span<const uint8_t> in);

  struct State;  // ISA-L's, where the build has it
  std::unique_ptr<State> state_;
  PngScanlines& rows_;
  uint8_t header_[2] = {};
  size_t headerHave_ = 0;
  std::unique_ptr<uint8_t[]> gathered_;  // input waiting for a long run
  size_t gatheredBytes_ = 0;
  const PngStaging staging_;
  size_t produced_ = 0;  // inflated into the staging area
  std::unique_ptr<StagedRows> staged_;
};

}  // namespace platform::codec::png
