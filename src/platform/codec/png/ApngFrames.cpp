#include "platform/codec/png/ApngFrames.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/codec/PixelLimit.h"
#include "platform/codec/png/PngDecoder.h"

namespace platform::codec {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);

uint32_t Big32(const std::string& b, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(b.data() + at);
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t Big16(const std::string& b, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(b.data() + at);
  return uint32_t{p[0]} << 8 | p[1];
}

void Put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xFF);
}

// A chunk of `type` whose data is the pieces given, with its check value.
void PutChunk(std::string& out, const char* type, std::string_view data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.append(type, 4);
  out.append(data);
  Put32(out, static_cast<uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), out.size() - start)));
}

}  // namespace

ApngFrames::~ApngFrames() = default;

std::unique_ptr<ApngFrames> ApngFrames::Open(std::string body, const DecodeOptions& options) {
  if (body.size() < 33 || body.compare(0, 8, kSignature) != 0 || body.compare(12, 4, "IHDR") != 0 ||
      Big32(body, 8) != 13)
    return nullptr;
  std::unique_ptr<ApngFrames> a(new ApngFrames());
  const uint32_t width = Big32(body, 16), height = Big32(body, 20);
  // The canvas, the saved part, a frame's pixels and the canvas handed out.
  if (!WithinPixelLimit(width, height, options) ||
      MulBytes(PixelBufferBytes(width, height), 4) > static_cast<uint64_t>(options.maxPixelBytes))
    return nullptr;
  a->width_ = static_cast<int>(width), a->height_ = static_cast<int>(height);
  a->header_ = body.substr(24, 5);
  bool animated = false, seenImage = false;
  Frame* open = nullptr;  // the frame whose data the chunks now give
  for (size_t at = 8; at + 12 <= body.size();) {
    const uint32_t length = Big32(body, at);
    const std::string type = body.substr(at + 4, 4);
    const size_t data = at + 8;
    if (length > body.size() - data || body.size() - data - length < 4) break;  // cut short
    if (type == "acTL" && length >= 8 && !seenImage) {
      animated = true;
      a->declared_ = Big32(body, data);
      a->plays_ = Big32(body, data + 4);
    } else if (type == "fcTL" && length >= 26) {
      Frame f;
      f.width = Big32(body, data + 4), f.height = Big32(body, data + 8);
      f.left = Big32(body, data + 12), f.top = Big32(body, data + 16);
      const uint32_t num = Big16(body, data + 20), den = Big16(body, data + 22);
      f.delayMs = ShownDelay(int64_t{num} * 1000 / (den == 0 ? 100 : den));
      f.dispose = static_cast<uint8_t>(body[data + 24]);
      f.blend = static_cast<uint8_t>(body[data + 25]);
      a->frames_.push_back(f);
      open = &a->frames_.back();
    } else if (type == "IDAT") {
      // Image data without a frame control before it is no frame of the animation.
      if (!seenImage && open == nullptr) a->loadShowsFirst_ = false;
      seenImage = true;
      if (open != nullptr && a->frames_.size() == 1) open->data.push_back({data, length});
    } else if (type == "fdAT" && length >= 4) {
      if (open != nullptr) open->data.push_back({data + 4, length - 4});
    } else if (type == "IEND") {
      break;
    } else if (!seenImage && type != "IHDR" && type != "eXIf") {
      a->shared_.append(body, at, 12 + length);
    }
    if (open != nullptr && (type == "IDAT" || type == "fdAT")) open->whole = true;
    at = data + length + 4;
  }
  if (!animated || a->frames_.empty()) return nullptr;
  a->options_ = options;
  // The frames play long after the load that opened them: nothing of it is looked at.
  a->options_.cancelled = nullptr;
  a->options_.background.reset();
  a->options_.shownWidth = a->options_.shownHeight = 0;
  a->background_ = options.background;
  a->body_ = std::move(body);
  return a;
}

void ApngFrames::Rewind() {
  next_ = 0;
  broken_ = false;
  drawn_ = false;
  // The canvas's memory stays for the next loop, which clears it.
  saved_ = PixelBuffer();
}

std::optional<PixelBuffer> ApngFrames::DecodeFrame(const Frame& frame, bool over) const {
  std::string png(kSignature);
  std::string header;
  Put32(header, frame.width);
  Put32(header, frame.height);
  header += header_;
  PutChunk(png, "IHDR", header);
  png += shared_;
  std::string data;
  for (const Piece& piece : frame.data) data.append(body_, piece.at, piece.size);
  PutChunk(png, "IDAT", data);
  PutChunk(png, "IEND", {});
  DecodeOptions options = options_;
  if (over) options.background = background_;
  std::optional<Picture> picture = PngFormatDecoder().Decode(
      {reinterpret_cast<const uint8_t*>(png.data()), png.size()}, options);
  if (!picture || picture->pixels.Width() != static_cast<int>(frame.width) ||
      picture->pixels.Height() != static_cast<int>(frame.height))
    return std::nullopt;
  return std::move(picture->pixels);
}

void ApngFrames::Dispose() {
  if (!drawn_) return;
  if (drawnDispose_ == 1) {
    for (uint32_t y = drawnTop_; y < drawnTop_ + drawnHeight_; ++y)
      std::fill_n(canvas_.Row(static_cast<int>(y)) + drawnLeft_, drawnWidth_, 0u);
  } else if (drawnDispose_ == 2 && !saved_.Empty()) {
    for (uint32_t y = 0; y < drawnHeight_; ++y)
      std::memcpy(canvas_.Row(static_cast<int>(drawnTop_ + y)) + drawnLeft_,
                  saved_.Row(static_cast<int>(y)), size_t{drawnWidth_} * 4);
  }
  drawn_ = false;
  saved_ = PixelBuffer();
}

std::optional<AnimationFrame> ApngFrames::Next() {
  if (broken_) return std::nullopt;
  if (next_ == frames_.size()) {
    // Fewer frames than acTL said: the body was cut before the rest.
    broken_ = frames_.size() < declared_;
    return std::nullopt;
  }
  const bool first = next_ == 0;
  const Frame& frame = frames_[next_++];
  // When the next frame needs nothing of this one (it replaces every pixel, the first of
  // the next loop too), the canvas itself is handed out, with no copy; one the frame
  // replaces whole is then decoded over the background at once.
  const bool handedOut =
      next_ < frames_.size() ? ReplacesAll(frames_[next_], false) : ReplacesAll(frames_[0], true);
  const bool composed = handedOut && background_ && ReplacesAll(frame, first);
  // A frame that replaces every pixel, needing nothing of what was there, is decoded where
  // the canvas stood: the canvas's block goes back as the spare (SpareBlock.h) the
  // decoder takes the frame's pixels from, which then become the canvas. Where the canvas
  // was handed out itself, a canvas shown and given back goes there instead.
  if (ReplacesAll(frame, first)) {
    if (canvas_.Empty() && Spare()->Holds()) (void)CanvasToHandOut(width_, height_);
    canvas_ = PixelBuffer();
    drawn_ = false;
    saved_ = PixelBuffer();
  } else {
    if (canvas_.Empty()) {
      canvas_ = CanvasToHandOut(width_, height_);
      if (canvas_.Empty()) return broken_ = true, std::nullopt;
    }
    if (first)
      std::fill_n(canvas_.Data(), canvas_.ByteSize() / 4, 0u);
    else
      Dispose();
  }
  if (!frame.whole || frame.width == 0 || frame.height == 0) return broken_ = true, std::nullopt;
  std::optional<PixelBuffer> pixels = DecodeFrame(frame, composed);
  if (!pixels) return broken_ = true, std::nullopt;

  // What of the frame lies on the canvas.
  const uint32_t left = std::min<uint32_t>(frame.left, width_);
  const uint32_t top = std::min<uint32_t>(frame.top, height_);
  const uint32_t w = std::min<uint32_t>(frame.width, width_ - left);
  const uint32_t h = std::min<uint32_t>(frame.height, height_ - top);
  // Put back as it was: the first frame has nothing before it, and is cleared instead.
  if (frame.dispose == 2 && !first && w > 0 && h > 0) {
    saved_ = PixelBuffer::Allocate(static_cast<int>(w), static_cast<int>(h));
    if (saved_.Empty()) return broken_ = true, std::nullopt;
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(saved_.Row(static_cast<int>(y)), canvas_.Row(static_cast<int>(top + y)) + left,
                  size_t{w} * 4);
  }
  const bool wholeCanvas = left == 0 && top == 0 && w == static_cast<uint32_t>(width_) &&
                           h == static_cast<uint32_t>(height_) && pixels->Width() == width_ &&
                           pixels->Height() == height_;
  // Replacing all of it (blended over the cleared canvas of the first frame, too): the
  // frame's pixels become the canvas, with no copy.
  const bool replaced = wholeCanvas && (frame.blend == 0 || first);
  if (replaced) canvas_ = std::move(*pixels);
  for (uint32_t y = 0; !replaced && y < h; ++y) {
    uint32_t* out = canvas_.Row(static_cast<int>(top + y)) + left;
    const uint32_t* in = pixels->Row(static_cast<int>(y));
    if (frame.blend == 0) {
      std::memcpy(out, in, size_t{w} * 4);
      continue;
    }
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t s = in[x], keep = 255 - (s >> 24);
      if (keep == 0 || out[x] == 0) {
        out[x] = s;
      } else if (keep != 255) {
        uint32_t word = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          const uint32_t d = out[x] >> shift & 0xFF;
          word |= ((s >> shift & 0xFF) + (d * keep + 127) / 255) << shift;
        }
        out[x] = word;
      }
    }
  }
  drawn_ = true;
  drawnDispose_ = first && frame.dispose == 2 ? 1 : frame.dispose;
  drawnLeft_ = left, drawnTop_ = top, drawnWidth_ = w, drawnHeight_ = h;

  AnimationFrame out;
  out.delayMs = frame.delayMs;
  out.endsLoop = next_ == frames_.size() && next_ >= declared_;
  const bool kept = !handedOut;
  if (!kept) {
    out.canvas = std::move(canvas_);
    drawn_ = false;
    saved_ = PixelBuffer();
  } else {
    out.canvas = CanvasToHandOut(width_, height_);
    if (out.canvas.Empty()) return broken_ = true, std::nullopt;
  }
  // A row at a time, put over the background while it is still in the cache.
  for (int y = 0; y < height_; ++y) {
    if (kept) std::memcpy(out.canvas.Row(y), canvas_.Row(y), static_cast<size_t>(width_) * 4);
    if (background_ && !composed)
      ComposeOver(out.canvas.Row(y), static_cast<size_t>(width_), *background_);
  }
  return out;
}

std::optional<AnimationFrame> ApngFrames::PassFirst() {
  // What the load showed is left out when the second frame replaces all of it: nothing
  // of the first is needed, and it is not decoded.
  if (next_ != 0 || frames_.size() < 2 || !frames_[0].whole || !ReplacesAll(frames_[1], false))
    return FrameSource::PassFirst();
  next_ = 1;
  drawn_ = false;
  saved_ = PixelBuffer();
  AnimationFrame out;
  out.delayMs = frames_[0].delayMs;
  return out;
}

bool ApngFrames::ReplacesAll(const Frame& frame, bool first) const {
  return frame.left == 0 && frame.top == 0 && frame.width == static_cast<uint32_t>(width_) &&
         frame.height == static_cast<uint32_t>(height_) &&
         (first || (frame.blend == 0 && frame.dispose != 2));
}

}  // namespace platform::codec
