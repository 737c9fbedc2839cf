// The loading pipeline: a picture's body from its address, handed to the unit its
// first bytes name as it arrives (decoded on the way where the unit streams), and the
// decoded frame with its size and frame count. Drawing it over a bitmap is the
// backend's (qt/PictureDecoder.cpp).

#include "platform/PictureDecoder.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <utility>

#include "platform/Download.h"
#include "platform/SystemColors.h"
#include "platform/codec/Formats.h"
#include "platform/codec/GifFrames.h"
#include "platform/core/ArrivalFeed.h"
#include "platform/core/DecodedPictureState.h"
#include "platform/net/CollectingSink.h"

namespace platform {

namespace {

std::atomic<int> allocationLimitMB{1024};

codec::DecodeOptions OptionsFor(std::optional<uint32_t> background, Size shownWithin = {}) {
  codec::DecodeOptions options;
  options.shownWidth = std::max(shownWithin.width, 0);
  options.shownHeight = std::max(shownWithin.height, 0);
  const int mb = allocationLimitMB;
  options.maxPixelBytes = mb > 0 ? int64_t{mb} << 20 : INT64_MAX;
  // The decoders take 0x00RRGGBB; colour values are 0x00BBGGRR.
  if (background)
    options.background =
        (*background & 0xFF) << 16 | (*background & 0xFF00) | (*background >> 16 & 0xFF);
  options.display = CurrentDisplayProfile();
  return options;
}

// The body as it arrives: once its first bytes tell the format, a format whose unit
// streams is decoded on the way, any other is kept whole and decoded at its end. Runs
// on the download's worker thread.
class PictureSink final : public DownloadSink {
 public:
  PictureSink(const codec::DecodeOptions& options, ArrivalFeed* arrival)
      : options_(options), whole_(Download::Settings().sizeCap), arrival_(arrival) {}

  bool Begin(int64_t declaredLength) override {
    declared_ = declaredLength;
    if (arrival_ != nullptr) arrival_->Begin(declaredLength);
    // A decode on the worker stops when the load is given up.
    options_.cancelled = CancelFlag();
    return true;
  }

  bool Write(const char* data, size_t size) override {
    const bool going = Take(data, size);
    if (going && arrival_ != nullptr) arrival_->Came(size, stream_ ? stream_.get() : watch_.get());
    return going;
  }

  bool End() override {
    if (!decided_ && !Decide()) return true;
    // What arrived has been shown: its memory goes before the picture's decode.
    watch_.reset();
    if (stream_) {
      picture_ = stream_->Finish();
      stream_.reset();
      if (picture_ && picture_->frames > 1 && keeping_) frames_ = FramesOf(std::move(kept_));
      std::string().swap(kept_);
    } else {
      std::string& body = whole_.body;
      if (unit_ != nullptr)
        picture_ =
            unit_->Decode({reinterpret_cast<const uint8_t*>(body.data()), body.size()}, options_);
      // A reduced picture's body stays for the decode of the whole one, an animation's
      // for its frames.
      if (picture_ && picture_->Reduced())
        reducedBody_ = std::move(body);
      else if (picture_ && picture_->frames > 1)
        frames_ = FramesOf(std::move(body));
      std::string().swap(body);
    }
    return true;  // a whole body that is no picture is told by the picture, not here
  }

  std::optional<codec::Picture> picture_;
  std::string reducedBody_;                     // the body of a reduced picture_
  std::unique_ptr<codec::FrameSource> frames_;  // when picture_ is an animation's first frame
  const codec::FormatDecoder* Unit() const { return unit_; }
  const codec::DecodeOptions& Options() const { return options_; }

 private:
  bool Take(const char* data, size_t size) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data), size);
    if (stream_) {
      KeepIfAnimated(data, size);
      return stream_->Feed(bytes);
    }
    if (decided_) {
      Watch(bytes);
      return whole_.Write(data, size);
    }
    head_.append(data, size);
    return head_.size() < codec::kSniffBytes || Decide();
  }

  // A body kept whole is also shown as it arrives where its unit can tell what it has.
  void Watch(std::span<const uint8_t> bytes) {
    if (watch_ && !watch_->Feed(bytes)) watch_.reset();
  }

  // The frames of an animation of the first frame's size; null for any other picture.
  std::unique_ptr<codec::FrameSource> FramesOf(std::string body) const {
    if (row_ == nullptr) return nullptr;
    // GIFs are ours to play: their first frame comes from the toolkit's reader, in the
    // decoder program, which has no frames to give.
    std::unique_ptr<codec::FrameSource> frames;
    int width = 0, height = 0;
    if (row_->name == "GIF") {
      std::unique_ptr<codec::GifFrames> gif = codec::GifFrames::Open(std::move(body), options_);
      if (gif) width = gif->Width(), height = gif->Height(), frames = std::move(gif);
    } else if (unit_ != nullptr) {
      frames = unit_->OpenFrames(std::move(body), options_);
      // Of the first frame's size, as the unit makes both.
      width = picture_->pixels.Width(), height = picture_->pixels.Height();
    }
    if (width != picture_->pixels.Width() || height != picture_->pixels.Height()) return nullptr;
    return frames;
  }

  // A PNG streams and keeps nothing of its body: until its image data begins, it is kept
  // here too, and from then on only when an animation control came before it.
  void KeepIfAnimated(const char* data, size_t size) {
    if (!keeping_) return;
    kept_.append(data, size);
    if (animated_) return;
    const size_t control = kept_.find("acTL"), image = kept_.find("IDAT");
    if (control != std::string::npos && (image == std::string::npos || control < image)) {
      animated_ = true;
    } else if (image != std::string::npos || kept_.size() > kUndecidedBytes) {
      keeping_ = false;
      std::string().swap(kept_);
    }
  }
  static constexpr size_t kUndecidedBytes = size_t{1} << 20;

  // Once the first bytes are in (or the body ended before them): the unit their row
  // names, fed from here on when the row says it streams, else the body is collected.
  bool Decide() {
    decided_ = true;
    std::string head = std::move(head_);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(head.data()),
                                         head.size());
    const codec::FormatMatch format = codec::FindFormat(bytes);
    unit_ = format.unit;
    row_ = format.row;
    if (unit_ == nullptr || (format.row->abilities & codec::kReduced) == 0)
      options_.shownWidth = options_.shownHeight = 0;
    if (unit_ != nullptr && (format.row->abilities & codec::kStreams) != 0)
      stream_ = unit_->StartStream(options_);
    if (stream_) {
      keeping_ = format.row->name == "PNG";
      KeepIfAnimated(head.data(), head.size());
      return stream_->Feed(bytes);
    }
    if (unit_ != nullptr && arrival_ != nullptr) watch_ = unit_->WatchArrival(options_);
    Watch(bytes);
    whole_.Begin(declared_);
    return whole_.Write(head.data(), head.size());
  }

  codec::DecodeOptions options_;
  int64_t declared_ = -1;
  bool decided_ = false;
  std::string head_;
  const codec::FormatDecoder* unit_ = nullptr;
  const codec::FormatRow* row_ = nullptr;
  std::unique_ptr<codec::StreamDecoder> stream_;
  net::CollectingSink whole_;
  std::unique_ptr<codec::StreamDecoder> watch_;  // what a whole body has shown so far
  // A streamed PNG's body, while it may be an animation's.
  std::string kept_;
  bool keeping_ = false, animated_ = false;
  ArrivalFeed* const arrival_;  // null: nobody is told what came
};

}  // namespace

void DecodedPicture::State::Take(std::optional<codec::Picture> picture) {
  if (!picture || picture->pixels.Empty()) return;
  frames = std::max<uint32_t>(picture->frames, 1);
  // A reduced decode stands in for the picture only over its plain background.
  standIn = picture->Reduced() && background.has_value();
  width = standIn ? picture->wholeWidth : picture->pixels.Width();
  height = standIn ? picture->wholeHeight : picture->pixels.Height();
  image = standIn ? StretchedBitmap(std::move(picture->pixels), width, height)
                  : PixelsAsBitmap(std::move(picture->pixels), background.has_value());
  decoded = !image.Empty() && !(picture->Reduced() && !standIn);
  if (!decoded) width = height = frames = 0, standIn = false;
}

void DecodedPicture::State::TakeWhole() const {
  if (!whole) return;
  std::optional<codec::Picture> picture = whole->Take();
  whole.reset();
  standIn = false;
  image = Bitmap();
  if (picture && picture->pixels.Width() == width && picture->pixels.Height() == height)
    image = PixelsAsBitmap(std::move(picture->pixels), background.has_value());
}

namespace {

// The whole picture behind a reduced one, decoded from its body on a thread of its own;
// OnWhole is told on the toolkit's thread, unless the picture has gone or taken it.
void StartWholeDecode(DecodedPicture* picture, DecodedPicture::State& s,
                      const codec::FormatDecoder& unit, std::string body,
                      const codec::DecodeOptions& options) {
  s.whole = std::make_shared<WholeDecode>(unit, std::move(body), options);
  const std::weak_ptr<WholeDecode> job = s.whole;
  s.whole->Start([job, picture] {
    RunOnToolkitThread([job, picture] {
      const std::shared_ptr<WholeDecode> held = job.lock();
      if (!held) return;
      // A copy: the call may end the picture.
      const Delegate<void()> tell = picture->OnWhole;
      if (tell) tell();
    });
  });
}

}  // namespace

DecodedPicture::DecodedPicture() : s_(std::make_unique<State>()) {}
DecodedPicture::~DecodedPicture() = default;

void DecodedPicture::SetAllocationLimitMB(int mb) {
  allocationLimitMB = mb;
}

std::unique_ptr<DecodedPicture> DecodedPicture::Load(const std::string& address,
                                                     uint32_t background, Size shownWithin,
                                                     PictureArrival* arrival) {
  std::unique_ptr<DecodedPicture> picture(new DecodedPicture());
  if (address.empty()) return picture;
  RegisterToolkitFormats();
  State& s = *picture->s_;
  s.background = ColorToRGB(background);
  try {
    const codec::DecodeOptions options = OptionsFor(s.background, shownWithin);
    std::optional<ArrivalFeed> feed;
    if (arrival != nullptr) feed.emplace(*arrival, options.background.value_or(0));
    PictureSink sink(options, feed ? &*feed : nullptr);
    const bool fetched = Download::Fetch(address, sink);
    if (feed) feed->End();
    if (fetched) {
      s.Take(std::move(sink.picture_));
      if (s.decoded) s.animation = std::move(sink.frames_);
      if (s.standIn)
        StartWholeDecode(picture.get(), s, *sink.Unit(), std::move(sink.reducedBody_),
                         sink.Options());
    }
  } catch (...) {
    // Out of memory on the way: a picture that did not decode.
    *picture->s_ = State();
  }
  return picture;
}

std::unique_ptr<DecodedPicture> DecodedPicture::FromBytes(std::string bytes,
                                                          std::optional<uint32_t> background) {
  std::unique_ptr<DecodedPicture> picture(new DecodedPicture());
  if (bytes.empty()) return picture;
  RegisterToolkitFormats();
  State& s = *picture->s_;
  if (background) s.background = ColorToRGB(*background);
  try {
    const codec::DecodeOptions options = OptionsFor(s.background);
    std::span<uint8_t> body(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    const codec::FormatDecoder* unit = codec::FindFormat(body).unit;
    if (unit == nullptr) return picture;
    // The bytes are ours to spend: the unit may keep what it needs in them.
    s.Take(unit->DecodeReusingBody(body, options));
  } catch (...) {
    *picture->s_ = State();
  }
  return picture;
}

std::unique_ptr<Animation> DecodedPicture::Play(const Control& shownOn) {
  if (!s_->animation) return nullptr;
  return PlayFrames(std::move(s_->animation), s_->background.has_value(), shownOn);
}

int DecodedPicture::FrameDimensionsCount() const {
  return s_->decoded ? 1 : 0;
}
uint32_t DecodedPicture::FrameCount() const {
  return s_->frames;
}
int DecodedPicture::Width() const {
  return s_->width;
}
int DecodedPicture::Height() const {
  return s_->height;
}

}  // namespace platform
