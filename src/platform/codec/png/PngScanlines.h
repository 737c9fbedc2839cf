#pragma once
// The rows of PNG image data as they come out of inflate: each full row is
// unfiltered against the one before it, converted to 32-bit words and put where it
// belongs in the target (its pass's pixels, turned as the picture's orientation says).
// Inflate writes straight into Space(); only two rows are held. A load given up stops
// the rows: once the cancel flag reads true, the next row fails. Rows put straight into
// the target have their colours converted there on threads of their own, so the
// conversion costs the inflating and unfiltering threads nothing; every row is
// converted once this is gone.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/codec/Orientation.h"
#include "platform/codec/PixelBuffer.h"
#include "platform/codec/RowConversionQueue.h"
#include "platform/codec/png/PngHeader.h"
#include "platform/codec/png/PngRowConverter.h"
#include "platform/codec/png/Unfilter.h"

namespace platform::codec::png {

class PngScanlines {
 public:
  // `target` is sized as shown and outlives this, as do `converter` and `cancelled`
  // (may be null).
  PngScanlines(const PngHeader& header, const PngRowConverter& converter, PixelBuffer& target,
               int orientation, VectorLevel level, const std::atomic<bool>* cancelled = nullptr);
  ~PngScanlines();
  PngScanlines(const PngScanlines&) = delete;
  PngScanlines& operator=(const PngScanlines&) = delete;

  // The bytes one of these allocates for the picture: the two rows, and a converted
  // row where rows are not put straight into the target (interlaced or turned).
  static uint64_t MemoryBytes(const PngHeader& header, int orientation);

  // Where the next inflated bytes go and how many the current row still takes;
  // null once every row is in.
  uint8_t* Space(size_t* n);
  // `n` bytes were written at Space(); false for a row whose filter type does not exist.
  bool Commit(size_t n);
  // Space() and Commit() over bytes already inflated; false as Commit().
  bool Take(const uint8_t* bytes, size_t n);
  bool Complete() const { return pass_ >= PassCount(header_); }
  // The rows from the top of the target that are final: the rows of a picture put
  // straight, up to the first whose colours are not handed over yet (waiting for those
  // that are); 0 while the rows are interlaced or turned. From any thread: the rows may
  // be taken on another (StagedRows).
  int FinalRows();
  // The passes of an interlaced picture that are in whole, put where they stand untouched
  // (not turned); 0 for any other. From any thread.
  int FinalPasses() const { return passes_.load(std::memory_order_acquire); }
  // The load was given up: whoever inflates stops too.
  bool Cancelled() const {
    return cancelled_ != nullptr && cancelled_->load(std::memory_order_relaxed);
  }

 private:
  void StartPass();
  bool FinishRow();
  void HandOver();

  const PngHeader header_;
  const PngRowConverter& converter_;
  PixelBuffer& target_;
  const OrientedPlacement placement_;
  const bool direct_;  // rows go straight into the target's rows
  UnfilterKernels kernels_;
  const std::atomic<bool>* const cancelled_;
  std::vector<uint8_t> buffers_;  // the current and previous rows, each with lead and slack
  uint8_t* cur_;
  uint8_t* prev_;
  std::vector<uint32_t> words_;  // one converted row, when it is not put straight
  int pass_ = -1;
  PngPass p_{};
  size_t rowBytes_ = 0;
  uint32_t row_ = 0;
  size_t filled_ = 0;  // of the current row's filter byte and bytes
  // Rows whose colours are left to be converted: those not yet handed over, from the
  // first of them; null when each row is converted whole on its way in.
  std::unique_ptr<RowConversionQueue> colours_;
  uint32_t leftFrom_ = 0;
  int left_ = 0;
  std::atomic<uint32_t> final_{0};  // FinalRows, written as rows become final
  const bool turned_;               // the orientation moves the pixels
  std::atomic<int> passes_{0};      // FinalPasses
};

}  // namespace platform::codec::png
