#include "platform/codec/HevcTrackPictures.h"

#include <libde265/de265.h>

#include <cstdint>

namespace platform::codec {

HevcTrackPictures::~HevcTrackPictures() {
  Free();
}

void HevcTrackPictures::Free() {
  if (decoder_ != nullptr) de265_free_decoder(decoder_);
  decoder_ = nullptr;
  holding_ = false;
}

bool HevcTrackPictures::Start(const HeifTrack& track, std::span<const uint8_t> body, int threads) {
  Free();
  track_ = &track;
  body_ = body;
  pushed_ = 0;
  cut_ = false;
  // The configuration: 22 bytes of the stream's general fields, then its arrays of
  // parameter sets, each NAL unit after its 16-bit length.
  const std::span<const uint8_t> c = track.hvcC;
  if (c.size() < 23) return false;
  lengthBytes_ = (c[21] & 3) + 1;
  decoder_ = de265_new_decoder();
  if (decoder_ == nullptr) return false;
  if (threads > 0) de265_start_worker_threads(decoder_, threads);
  size_t at = 23;
  for (int array = 0, arrays = c[22]; array < arrays; ++array) {
    if (at + 3 > c.size()) return false;
    const int count = c[at + 1] << 8 | c[at + 2];
    at += 3;
    for (int n = 0; n < count; ++n) {
      if (at + 2 > c.size()) return false;
      const size_t length = size_t{c[at]} << 8 | c[at + 1];
      at += 2;
      if (length > c.size() - at) return false;
      if (!de265_isOK(
              de265_push_NAL(decoder_, c.data() + at, static_cast<int>(length), 0, nullptr)))
        return false;
      at += length;
    }
  }
  return true;
}

bool HevcTrackPictures::PushSample() {
  const HeifTrack::Sample& sample = track_->samples[pushed_++];
  const uint8_t* data = body_.data() + sample.offset;
  size_t at = 0;
  while (at < sample.size) {
    if (sample.size - at < static_cast<size_t>(lengthBytes_)) return false;
    size_t length = 0;
    for (int i = 0; i < lengthBytes_; ++i) length = length << 8 | data[at + i];
    at += static_cast<size_t>(lengthBytes_);
    if (length > sample.size - at || length > INT32_MAX) return false;
    if (!de265_isOK(de265_push_NAL(decoder_, data + at, static_cast<int>(length),
                                   static_cast<de265_PTS>(pushed_), nullptr)))
      return false;
    at += length;
  }
  // After the last sample, whatever the decoder holds back is let out.
  if (pushed_ == track_->samples.size()) de265_flush_data(decoder_);
  return true;
}

const de265_image* HevcTrackPictures::Next() {
  if (decoder_ == nullptr) return nullptr;
  if (holding_) de265_release_next_picture(decoder_);
  holding_ = false;
  for (;;) {
    if (const de265_image* image = de265_peek_next_picture(decoder_)) {
      holding_ = true;
      return image;
    }
    int more = 0;
    const de265_error error = de265_decode(decoder_, &more);
    const bool waiting = error == DE265_ERROR_WAITING_FOR_INPUT_DATA;
    if (!waiting && !de265_isOK(error)) return nullptr;
    if (!waiting && more != 0) continue;
    // All it has is decoded: the next sample. After the last, or once a sample did not
    // hold together and what came before was let out, there is no picture more.
    if (cut_ || pushed_ == track_->samples.size()) return nullptr;
    if (!PushSample()) {
      cut_ = true;
      de265_flush_data(decoder_);
    }
  }
}

}  // namespace platform::codec
