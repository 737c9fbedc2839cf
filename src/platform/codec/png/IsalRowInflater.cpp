#include "platform/codec/png/IsalRowInflater.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#if defined(IMAGEVCL_PNG_ISAL)
#include <isa-l/igzip_lib.h>
#endif

namespace platform::codec::png {

#if defined(IMAGEVCL_PNG_ISAL)

namespace {

// Input is handed to ISA-L in runs of at least this much, where it comes in less.
constexpr size_t kRun = size_t{256} << 10;

// At most this much is inflated a call (into the staging area, or into one row), so the
// rows are taken out while the rest is inflated even when a little input makes a lot of
// rows, and the cancel flag is read between calls.
constexpr size_t kStep = size_t{1} << 20;

uint32_t Clamp32(size_t n) {
  return static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX));
}

}  // namespace

struct IsalRowInflater::State : inflate_state {};

uint64_t IsalRowInflater::MemoryBytes() {
  return sizeof(State) + kRun;
}

IsalRowInflater::IsalRowInflater(PngScanlines& rows, const PngStaging& staging)
    : rows_(rows), staging_(staging) {
  state_.reset(new (std::nothrow) State);
  if (!state_) return;
  isal_inflate_init(state_.get());
  // The zlib wrapper is read here, as zlib and libdeflate read it; ISA-L sees the raw
  // deflate data and computes no check value, which nobody reads.
  state_->crc_flag = ISAL_DEFLATE;
  if (staging_.block != nullptr) staged_ = std::make_unique<StagedRows>(staging_, rows_);
}

IsalRowInflater::~IsalRowInflater() = default;

bool IsalRowInflater::Header(std::span<const uint8_t>& in) {
  while (headerHave_ < 2 && !in.empty()) {
    header_[headerHave_++] = in.front();
    in = in.subspan(1);
  }
  if (headerHave_ < 2) return true;
  const unsigned cmf = header_[0], flg = header_[1];
  // Deflate, a window of at most 32 KiB, a good header check and no preset dictionary.
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && (flg & 0x20) == 0;
}

bool IsalRowInflater::Feed(std::span<const uint8_t> in) {
  if (!state_) return false;
  if (headerHave_ < 2) {
    if (!Header(in)) return false;
    if (headerHave_ < 2) return true;
  }
  if (gatheredBytes_ == 0 && in.size() >= kRun) return Inflate(in);
  while (!in.empty() && !Inflated()) {
    if (!gathered_) {
      gathered_.reset(new (std::nothrow) uint8_t[kRun]);
      if (!gathered_) return false;
    }
    const size_t n = std::min(kRun - gatheredBytes_, in.size());
    std::copy_n(in.data(), n, gathered_.get() + gatheredBytes_);
    gatheredBytes_ += n;
    in = in.subspan(n);
    if (gatheredBytes_ < kRun) break;
    gatheredBytes_ = 0;
    if (!Inflate({gathered_.get(), kRun})) return false;
  }
  return true;
}

bool IsalRowInflater::Inflate(std::span<const uint8_t> in) {
  return staged_ ? FeedStaged(in) : FeedRows(in);
}

bool IsalRowInflater::Inflated() const {
  return staged_ ? produced_ == staging_.bytes : rows_.Complete();
}

bool IsalRowInflater::Finish() {
  if (!state_) return false;
  const size_t left = std::exchange(gatheredBytes_, 0);
  if (rows_.Cancelled()) return false;
  if (left > 0 && !Inflated() && !Inflate({gathered_.get(), left})) return false;
  return staged_ ? staged_->Finish() : rows_.Complete();
}

bool IsalRowInflater::FeedStaged(std::span<const uint8_t> in) {
  inflate_state& s = *state_;
  uint8_t* const staging = staging_.block + staging_.at;
  while (produced_ < staging_.bytes) {
    if (rows_.Cancelled()) return false;
    const uint32_t give = Clamp32(in.size());
    const uint32_t space = Clamp32(std::min(staging_.bytes - produced_, kStep));
    s.next_in = const_cast<uint8_t*>(in.data());
    s.avail_in = give;
    s.next_out = staging + produced_;
    s.avail_out = space;
    const int r = isal_inflate(&s);
    const size_t used = give - s.avail_in, made = space - s.avail_out;
    in = in.subspan(used);
    produced_ += made;
    if (r < 0) return false;
    if (!staged_->Inflated(produced_, produced_ == staging_.bytes)) return false;
    if (produced_ == staging_.bytes) return true;
    if (s.block_state == ISAL_BLOCK_FINISH) return false;  // the stream ended first
    if (used == 0 && made == 0) return in.empty();         // more input, or no way on
  }
  return true;
}

bool IsalRowInflater::FeedRows(std::span<const uint8_t> in) {
  inflate_state& s = *state_;
  while (!rows_.Complete()) {
    if (rows_.Cancelled()) return false;
    size_t room;
    uint8_t* out = rows_.Space(&room);
    const uint32_t give = Clamp32(in.size());
    const uint32_t space = Clamp32(std::min(room, kStep));
    s.next_in = const_cast<uint8_t*>(in.data());
    s.avail_in = give;
    s.next_out = out;
    s.avail_out = space;
    const int r = isal_inflate(&s);
    const size_t used = give - s.avail_in, made = space - s.avail_out;
    in = in.subspan(used);
    if (r < 0) return false;
    if (made > 0 && !rows_.Commit(made)) return false;
    if (rows_.Complete()) return true;
    if (s.block_state == ISAL_BLOCK_FINISH) return false;
    // What ISA-L inflated ahead into its own buffer comes out in the calls that follow,
    // input or not; nothing coming out of either means it needs more.
    if (used == 0 && made == 0) return in.empty();
  }
  return true;
}

#else

struct IsalRowInflater::State {};
uint64_t IsalRowInflater::MemoryBytes() {
  return 0;
}
IsalRowInflater::IsalRowInflater(PngScanlines& rows, const PngStaging& staging)
    : rows_(rows), staging_(staging) {}
IsalRowInflater::~IsalRowInflater() = default;
bool IsalRowInflater::Feed(std::span<const uint8_t>) {
  return false;
}
bool IsalRowInflater::Inflated() const {
  return false;
}
bool IsalRowInflater::Finish() {
  return false;
}

#endif

}  // namespace platform::codec::png
