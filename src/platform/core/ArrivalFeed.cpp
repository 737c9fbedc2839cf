#include "platform/core/ArrivalFeed.h"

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

bool ArrivalFeed::CopyRows(codec::StreamDecoder& stream) {
  if (refused_) return false;
  int rows = 0;
  const codec::PixelBuffer* from = stream.Arrived(&rows);
  if (from == nullptr || rows <= 0) return copied_ > 0;
  if (!pixels_) {
    const int64_t bytes = int64_t{from->Width()} * from->Height() * 4;
    codec::PixelBuffer own;
    if (bytes <= kMostShownBytes) own = codec::PixelBuffer::Allocate(from->Width(), from->Height());
    if (own.Empty()) {
      refused_ = true;
      return false;
    }
    const uint32_t word = 0xFF000000u | background_;
    for (int y = 0; y < own.Height(); ++y) {
      uint32_t* row = own.Row(y);
      for (int x = 0; x < own.Width(); ++x) row[x] = word;
    }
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
