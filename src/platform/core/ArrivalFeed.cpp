#include "platform/core/ArrivalFeed.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/core/DecodedPictureState.h"

namespace platform {

ArrivalFeed::ArrivalFeed(PictureArrival& arrival, uint32_t background)
    : arrival_(arrival),
      ticks_(std::make_unique<RepeatingCall>(static_cast<int>(kPace.count()), [this] { Tell(); })),
      background_(background) {}

ArrivalFeed::~ArrivalFeed() {
  End();
}

void ArrivalFeed::End() {
  ticks_.reset();
}

void ArrivalFeed::Begin(int64_t length) {
  const std::lock_guard lock(mutex_);
  length_ = length;
}

void ArrivalFeed::Came(size_t bytes, codec::StreamDecoder* stream) {
  received_ += static_cast<int64_t>(bytes);
  // The rows are copied at the pace they are told at, not after every piece.
  const auto now = std::chrono::steady_clock::now();
  const bool due = now >= due_;
  if (due) due_ = now + kPace;
  const bool rows = due && stream != nullptr && Copy(*stream);
  const std::lock_guard lock(mutex_);
  published_.received = received_;
  if (rows) {
    published_.picture = shown_;
    published_.rows = copied_;
    published_.passes = shownPasses_;
    published_.scans = shownScans_;
  }
}

void ArrivalFeed::Tell() {
  Published now;
  int64_t length;
  Size whole;
  {
    const std::lock_guard lock(mutex_);
    now = published_;
    length = length_;
    whole = whole_;
  }
  if (!now.picture.Empty()) {
    if (now.rows == told_.rows && now.passes == told_.passes && now.scans == told_.scans) return;
    told_ = now;
    arrival_.Rows(now.picture, now.rows, whole);
  } else if (now.received > told_.received) {
    told_ = now;
    arrival_.Received(now.received, length);
  }
}

namespace {

// After each Adam7 pass, the sides of the blocks whose top-left pixels are in.
constexpr int kBlockWidth[8] = {8, 8, 4, 4, 2, 2, 1, 1};
constexpr int kBlockHeight[8] = {8, 8, 8, 4, 4, 2, 2, 1};

void Fill(codec::PixelBuffer& pixels, uint32_t word) {
  for (int y = 0; y < pixels.Height(); ++y) {
    uint32_t* row = pixels.Row(y);
    for (int x = 0; x < pixels.Width(); ++x) row[x] = word;
  }
}

// Row y of `to`, `scale` times smaller each way than `from`: each pixel the mean of the
// scale x scale pixels it covers.
void ReducedRow(const codec::PixelBuffer& from, int scale, int y, uint32_t* to, int width) {
  if (scale == 1) {
    std::memcpy(to, from.Row(y), static_cast<size_t>(width) * 4);
    return;
  }
  const int n = scale * scale;
  for (int x = 0; x < width; ++x) {
    uint32_t r = 0, g = 0, b = 0;
    for (int j = 0; j < scale; ++j) {
      const uint32_t* src = from.Row(y * scale + j) + static_cast<size_t>(x) * scale;
      for (int i = 0; i < scale; ++i) {
        r += src[i] >> 16 & 0xFF;
        g += src[i] >> 8 & 0xFF;
        b += src[i] & 0xFF;
      }
    }
    to[x] = 0xFF000000u | (r / n) << 16 | (g / n) << 8 | (b / n);
  }
}

}  // namespace

int ArrivalFeed::ScaleFor(const codec::PixelBuffer& pixels) {
  const int64_t bytes = int64_t{pixels.Width()} * pixels.Height() * 4;
  return bytes <= kMostWholeBytes ? 1 : kReduction;
}

bool ArrivalFeed::Start(const codec::Arrival& arrival) {
  const codec::PixelBuffer& from = *arrival.pixels;
  scale_ = ScaleFor(from);
  decoded_ = {from.Width(), from.Height()};
  {
    const std::lock_guard lock(mutex_);
    whole_ = arrival.wholeWidth > 0 ? Size{arrival.wholeWidth, arrival.wholeHeight} : decoded_;
  }
  width_ = std::max(from.Width() / scale_, 1);
  height_ = std::max(from.Height() / scale_, 1);
  // Too small to reduce: shown whole after all.
  if (from.Width() < scale_ || from.Height() < scale_)
    scale_ = 1, width_ = decoded_.width, height_ = decoded_.height;
  return true;
}

bool ArrivalFeed::CopyScans(const codec::Arrival& arrival) {
  if (arrival.scans <= shownScans_) return shownScans_ > 0;
  const codec::PixelBuffer& from = *arrival.pixels;
  // A picture of its own each scan: the one shown before is never written again.
  codec::PixelBuffer own = codec::PixelBuffer::Allocate(width_, height_);
  if (own.Empty()) return shownScans_ > 0;
  for (int y = 0; y < height_; ++y) ReducedRow(from, scale_, y, own.Row(y), width_);
  Bitmap shown = PixelsAsBitmap(std::move(own), /*opaque=*/true);
  if (shown.Empty()) return shownScans_ > 0;
  shown_ = std::move(shown);
  copied_ = shown_.Height();
  shownScans_ = arrival.scans;
  return true;
}

bool ArrivalFeed::CopyPasses(const codec::Arrival& arrival) {
  if (arrival.passes <= shownPasses_) return shownPasses_ > 0;
  const codec::PixelBuffer& from = *arrival.pixels;
  // A picture of its own each pass: the one shown before is never written again.
  codec::PixelBuffer own = codec::PixelBuffer::Allocate(width_, height_);
  if (own.Empty()) return shownPasses_ > 0;
  const int passes = std::min(arrival.passes, 7);
  const int bw = kBlockWidth[passes], bh = kBlockHeight[passes];
  for (int y = 0; y < height_; ++y) {
    const int sy = y * scale_;
    const uint32_t* src = from.Row(sy - sy % bh);
    uint32_t* row = own.Row(y);
    for (int x = 0; x < width_; ++x) {
      const int sx = x * scale_;
      row[x] = src[sx - sx % bw];
    }
  }
  Bitmap shown = PixelsAsBitmap(std::move(own), /*opaque=*/true);
  if (shown.Empty()) return shownPasses_ > 0;
  shown_ = std::move(shown);
  copied_ = shown_.Height();
  shownPasses_ = arrival.passes;
  return true;
}

bool ArrivalFeed::Copy(codec::StreamDecoder& stream) {
  if (refused_) return false;
  const codec::Arrival arrival = stream.Arrived();
  if (arrival.pixels == nullptr) return copied_ > 0;
  const codec::PixelBuffer& from = *arrival.pixels;
  if (decoded_.width == 0) Start(arrival);
  // The picture the decoder makes keeps its size to the end.
  if (from.Width() != decoded_.width || from.Height() != decoded_.height) return copied_ > 0;
  if (arrival.scans > 0) return CopyScans(arrival);
  if (arrival.passes > 0) return CopyPasses(arrival);
  if (arrival.rows <= 0) return copied_ > 0;
  if (!pixels_) {
    codec::PixelBuffer own = codec::PixelBuffer::Allocate(width_, height_);
    if (own.Empty()) {
      refused_ = true;
      return false;
    }
    Fill(own, 0xFF000000u | background_);
    uint32_t* pixels = own.Data();
    stride_ = own.Stride();
    shown_ = PixelsAsBitmap(std::move(own), /*opaque=*/true);
    if (shown_.Empty()) {
      refused_ = true;
      return false;
    }
    pixels_ = pixels;
  }
  // A reduced row once all the rows it covers are in.
  const int rows = std::min(arrival.rows / scale_, height_);
  for (; copied_ < rows; ++copied_)
    ReducedRow(from, scale_, copied_, pixels_ + static_cast<size_t>(copied_) * stride_, width_);
  return true;
}

}  // namespace platform
