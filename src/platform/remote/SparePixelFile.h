#pragma once
// The memory file of the last large picture the decoder program sent that this program
// has let go, kept to go back to the decoder beside its next request, which decodes the
// next picture of about that size into it. A memory file fresh from the system has each
// of its pages taken and cleared by the kernel as the decoder first writes it, which
// for a picture of tens of MB costs about as much as a fast decode; stepping through
// pictures gives one back and asks for the next of about its size.
//
// Only a file nothing here maps any more is kept, and it is sent away, not shared: once
// it goes with a request this program holds it no more, so the decoder writes it for
// the next picture while nothing here can read it, and a decoder killed meanwhile takes
// it with it. It comes back as any answer's file does, mapped afresh. One file at a
// time: a file given back takes the place of the one kept before, which is closed.

#include <cstdint>
#include <mutex>

#include "platform/process/UniqueFd.h"

namespace platform::remote {

class SparePixelFile {
 public:
  // Files smaller than this are not kept: a small picture's pages cost little to make.
  static constexpr uint64_t kSmallest = uint64_t{8} << 20;

  // The one the decoder's pictures give back to (AnsweredPicture).
  static SparePixelFile& Pictures();

  SparePixelFile() = default;
  SparePixelFile(const SparePixelFile&) = delete;
  SparePixelFile& operator=(const SparePixelFile&) = delete;

  // Keeps `file`, which nothing in this program maps, in place of the one kept before;
  // closes it when it is smaller than kSmallest or its size cannot be told.
  void Give(process::UniqueFd file);
  // The kept file, no longer kept, and its size in `bytes`; invalid when none is kept.
  process::UniqueFd Take(uint64_t* bytes);
  // What is kept now: its size in bytes, 0 for none.
  uint64_t KeptBytes() const;

 private:
  mutable std::mutex mutex_;
  process::UniqueFd kept_;
  uint64_t bytes_ = 0;
};

}  // namespace platform::remote
