#pragma once
// The rows of a staging area taken out as inflate fills it: each whole row unfiltered
// and converted into the target. For a large picture this runs on a thread of its own
// while inflate goes on on the caller's, so the two halves of a decode overlap;
// a small one is taken on the caller's thread as it comes.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/codec/png/PngScanlines.h"

namespace platform::codec::png {

// Where the inflated image data is staged: `bytes` of it from `at` in the target's
// block. Taking row y out writes the block from its start up to (y + 1) * targetRow
// bytes, which stays clear of the last 32 KiB inflated while more may come: later data
// may copy from there.
struct PngStaging {
  uint8_t* block = nullptr;
  size_t at = 0;
  size_t bytes = 0;
  size_t inflatedRow = 0;  // one row with its filter byte
  size_t targetRow = 0;    // bytes from one target row to the next
};

class StagedRows {
 public:
  // `rows` is the target's, `staging` lies in its block; both outlive this, and nobody
  // else touches `rows` until Finish or the destructor.
  StagedRows(const PngStaging& staging, PngScanlines& rows);
  ~StagedRows();  // stops taking rows and waits for the thread
  StagedRows(const StagedRows&) = delete;
  StagedRows& operator=(const StagedRows&) = delete;

  // The staging area holds `produced` inflated bytes from its start now (never fewer
  // than before); with `last`, no more will be written. False once a row failed (a
  // filter type that does not exist).
  bool Inflated(size_t produced, bool last);
  // Waits until every row inflated is taken; true when that is all of them, none
  // failed. A staging area never filled stops here: its rows are not all there.
  bool Finish();

 private:
  size_t Takeable(size_t produced, bool last) const;
  bool TakeUpTo(size_t limit);  // false when a row failed
  void FaultInAhead();
  void Run();

  const PngStaging staging_;
  PngScanlines& rows_;
  const size_t total_;  // rows in the staging area
  size_t taken_ = 0;    // by whoever takes rows: the thread while it runs

  std::mutex mutex_;
  std::condition_variable more_;  // to the thread: what it waits for is there, or stop
  size_t produced_ = 0;
  bool last_ = false;
  bool stop_ = false;
  bool failed_ = false;
  bool waiting_ = false;  // the thread waits until `wanted_` rows can be taken
  size_t wanted_ = 0;
  std::thread thread_;  // only for large pictures
};

}  // namespace platform::codec::png
