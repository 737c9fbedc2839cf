#include "platform/core/ArrivalFeed.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/core/DecodedPictureState.h"

namespace platform {

ArrivalFeed::ArrivalFeed(PictureArrival& arrival, uint32_t background)
    : told_(std::make_shared<Told>(Told{&arrival})), background_(background) {}

ArrivalFeed::~ArrivalFeed() {
  End();
}

void ArrivalFeed::End() {
  told_->over = true;
}

void ArrivalFeed::Begin(int64_t length) {
  length_ = length;
  // A load over sooner than this shows nothing of its own.
  due_ = std::chrono::steady_clock::now() + kPace;
}

void ArrivalFeed::Came(size_t bytes, codec::StreamDecoder* stream) {
  received_ += static_cast<int64_t>(bytes);
  const auto now = std::chrono::steady_clock::now();
  if (now < due_) return;
  due_ = now + kPace;
  if (stream != nullptr && CopyRows(*stream)) {
    RunOnToolkitThread([told = told_, shown = shown_, rows = copied_] {
      if (!told->over) told->arrival->Rows(shown, rows);
    });
    return;
  }
  RunOnToolkitThread([told = told_, received = received_, length = length_] {
    if (!told->over) told->arrival->Received(received, length);
  });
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

// Each pixel of `from` that `passes` have made, over the block it stands for.
void Blocks(const codec::PixelBuffer& from, int passes, codec::PixelBuffer& to) {
  const int bw = kBlockWidth[passes], bh = kBlockHeight[passes];
  for (int y = 0; y < to.Height(); ++y) {
    const uint32_t* src = from.Row(y - y % bh);
    uint32_t* row = to.Row(y);
    for (int x = 0; x < to.Width(); x += bw) {
      const uint32_t word = src[x];
      for (int i = x, end = std::min(x + bw, to.Width()); i < end; ++i) row[i] = word;
    }
  }
}

}  // namespace

bool ArrivalFeed::Fits(const codec::PixelBuffer& from) const {
  return int64_t{from.Width()} * from.Height() * 4 <= kMostShownBytes;
}

bool ArrivalFeed::CopyPasses(const codec::Arrival& arrival) {
  if (arrival.passes <= shownPasses_) return shownPasses_ > 0;
  if (!Fits(*arrival.pixels)) return false;
  // A picture of its own each pass: the one shown before is never written again.
  codec::PixelBuffer own =
      codec::PixelBuffer::Allocate(arrival.pixels->Width(), arrival.pixels->Height());
  if (own.Empty()) return shownPasses_ > 0;
  Blocks(*arrival.pixels, std::min(arrival.passes, 7), own);
  Bitmap shown = PixelsAsBitmap(std::move(own), /*opaque=*/true);
  if (shown.Empty()) return shownPasses_ > 0;
  shown_ = std::move(shown);
  copied_ = shown_.Height();
  shownPasses_ = arrival.passes;
  return true;
}

bool ArrivalFeed::CopyRows(codec::StreamDecoder& stream) {
  if (refused_) return false;
  const codec::Arrival arrival = stream.Arrived();
  if (arrival.pixels == nullptr) return copied_ > 0;
  if (arrival.passes > 0) return CopyPasses(arrival);
  const codec::PixelBuffer* from = arrival.pixels;
  const int rows = arrival.rows;
  if (rows <= 0) return copied_ > 0;
  if (!pixels_) {
    codec::PixelBuffer own;
    if (Fits(*from)) own = codec::PixelBuffer::Allocate(from->Width(), from->Height());
    if (own.Empty()) {
      refused_ = true;
      return false;
    }
    Fill(own, 0xFF000000u | background_);
    uint32_t* pixels = own.Data();
    width_ = own.Width(), height_ = own.Height(), stride_ = own.Stride();
    shown_ = PixelsAsBitmap(std::move(own), /*opaque=*/true);
    if (shown_.Empty()) {
      refused_ = true;
      return false;
    }
    pixels_ = pixels;
  }
  // The picture the decoder makes keeps its size to the end.
  if (from->Width() != width_ || from->Height() != height_) return copied_ > 0;
  for (; copied_ < rows && copied_ < height_; ++copied_)
    std::memcpy(pixels_ + static_cast<size_t>(copied_) * stride_, from->Row(copied_),
                static_cast<size_t>(width_) * 4);
  return true;
}

}  // namespace platform
