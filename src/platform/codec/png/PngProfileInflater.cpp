#include "platform/codec/png/PngProfileInflater.h"

#include <algorithm>

namespace platform::codec::png {

namespace {

// The profile's room grows by this much at a time.
constexpr size_t kStep = size_t{64} << 10;
// A profile's name: 1 to 79 bytes and its terminating zero.
constexpr size_t kMostName = 80;
// Bytes past the size a profile's header gives that are still taken as padding.
constexpr size_t kSlack = size_t{64} << 10;
// An ICC profile's header, whose first four bytes give the profile's size.
constexpr size_t kHeaderBytes = 128;

}  // namespace

PngProfileInflater::PngProfileInflater(size_t most, PictureBudget& budget)
    : most_(most), budget_(budget) {}

PngProfileInflater::~PngProfileInflater() {
  if (ready_) inflateEnd(&z_);
  Release();
}

void PngProfileInflater::Drop() {
  part_ = Part::kBad;
  if (ready_) inflateEnd(&z_);
  ready_ = false;
  std::vector<uint8_t>().swap(profile_);
  Release();
}

void PngProfileInflater::Release() {
  budget_.Give(taken_);
  taken_ = 0;
}

void PngProfileInflater::Feed(std::span<const uint8_t> piece) {
  while (!piece.empty()) {
    switch (part_) {
      case Part::kName: {
        const auto end = std::find(piece.begin(), piece.end(), uint8_t{0});
        nameBytes_ += static_cast<size_t>(end - piece.begin());
        if (nameBytes_ >= kMostName) return Drop();
        if (end == piece.end()) return;
        if (nameBytes_ == 0) return Drop();
        piece = piece.subspan(static_cast<size_t>(end - piece.begin()) + 1);
        part_ = Part::kMethod;
        break;
      }
      case Part::kMethod:
        if (piece[0] != 0 || inflateInit(&z_) != Z_OK) return Drop();
        ready_ = true;
        piece = piece.subspan(1);
        part_ = Part::kStream;
        break;
      case Part::kStream: {
        z_.next_in = const_cast<Bytef*>(piece.data());
        z_.avail_in = static_cast<uInt>(piece.size());
        while (z_.avail_in > 0) {
          if (made_ == profile_.size()) {
            if (profile_.size() >= most_ || !budget_.Take(kStep)) return Drop();
            taken_ += kStep;
            profile_.resize(std::min(profile_.size() + kStep, most_));
          }
          z_.next_out = profile_.data() + made_;
          z_.avail_out = static_cast<uInt>(profile_.size() - made_);
          const int r = inflate(&z_, Z_NO_FLUSH);
          made_ = profile_.size() - z_.avail_out;
          // Once the header is in, the profile's own size bounds the stream: a bomb
          // stops there, not at the most.
          if (made_ >= kHeaderBytes) {
            const size_t declared = size_t{profile_[0]} << 24 | size_t{profile_[1]} << 16 |
                                    size_t{profile_[2]} << 8 | profile_[3];
            if (declared < kHeaderBytes || declared > most_ || made_ > declared + kSlack)
              return Drop();
          }
          if (r == Z_STREAM_END) {
            part_ = Part::kDone;
            return;
          }
          // Z_BUF_ERROR: no progress possible with this room; more room comes above.
          if (r != Z_OK && r != Z_BUF_ERROR) return Drop();
          if (r == Z_BUF_ERROR && z_.avail_out > 0) return Drop();
        }
        return;
      }
      case Part::kDone:  // anything after the stream is not the profile's
      case Part::kBad:
        return;
    }
  }
}

std::optional<std::vector<uint8_t>> PngProfileInflater::Finish() {
  if (part_ != Part::kDone) {
    Drop();
    return std::nullopt;
  }
  profile_.resize(made_);
  part_ = Part::kBad;
  return std::move(profile_);
}

}  // namespace platform::codec::png
