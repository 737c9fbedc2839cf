#include "decoder/DecodeServer.h"

#include <fcntl.h>
#include <malloc.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decoder/AddressSpaceLimit.h"
#include "decoder/SharedPixelMemory.h"
#include "platform/codec/Formats.h"
#include "platform/remote/DecodeMessages.h"
#include "platform/remote/MemoryFile.h"

namespace decoder {

namespace {

using platform::codec::AnimationFrame;
using platform::codec::DecodeOptions;
using platform::codec::FrameSource;
using platform::codec::Picture;
using platform::codec::PixelBuffer;
using platform::process::UniqueFd;
using platform::remote::DecodeAnswer;
using platform::remote::DecodeRequest;
using platform::remote::DisplayFile;
using platform::remote::FrameAnswer;
using platform::remote::RequestKind;

// The display's profile as the viewer sent it; null when none came, or one that cannot
// be taken (then no picture is decoded: its colours would be the wrong ones).
std::optional<platform::codec::DisplayProfile> DisplayOf(const DecodeRequest& request,
                                                         const DisplayFile& record, int file) {
  if (request.displayBytes == 0) return platform::codec::DisplayProfile();
  if (request.displayBytes > platform::remote::kMostDisplayBytes ||
      record.protocol != platform::remote::kDecodeProtocol || record.bytes != request.displayBytes)
    return std::nullopt;
  const platform::remote::MappedBytes bytes =
      platform::remote::MappedBytes::OfSealed(file, request.displayBytes);
  if (bytes.Empty()) return std::nullopt;
  return std::make_shared<const std::vector<uint8_t>>(bytes.Bytes().begin(), bytes.Bytes().end());
}

const platform::codec::FormatDecoder* UnitOf(const DecodeRequest& request) {
  if (request.unit > 0xFF) return nullptr;
  return platform::codec::UnitFor(static_cast<platform::codec::DecoderUnit>(request.unit));
}

DecodeOptions OptionsOf(const DecodeRequest& request,
                        const platform::codec::DisplayProfile& display) {
  DecodeOptions options;
  options.maxPixelBytes = request.maxPixelBytes;
  if (request.hasBackground != 0) options.background = request.background;
  options.display = display;
  return options;
}

std::optional<Picture> Decode(const DecodeRequest& request, int body,
                              const platform::codec::DisplayProfile& display) {
  const platform::codec::FormatDecoder* unit = UnitOf(request);
  if (unit == nullptr) return std::nullopt;
  const platform::remote::MappedBytes bytes =
      platform::remote::MappedBytes::OfSealed(body, request.bodyBytes);
  if (bytes.Empty()) return std::nullopt;
  const DecodeOptions options = OptionsOf(request, display);
  LimitAddressSpace(options.maxPixelBytes);
  return unit->Decode(bytes.Bytes(), options);
}

std::unique_ptr<FrameSource> OpenFrames(const DecodeRequest& request, int body,
                                        const platform::codec::DisplayProfile& display) {
  const platform::codec::FormatDecoder* unit = UnitOf(request);
  if (unit == nullptr) return nullptr;
  const platform::remote::MappedBytes bytes =
      platform::remote::MappedBytes::OfSealed(body, request.bodyBytes);
  if (bytes.Empty()) return nullptr;
  const DecodeOptions options = OptionsOf(request, display);
  LimitAddressSpace(options.maxPixelBytes);
  return unit->OpenFrames(std::string(bytes.Bytes().begin(), bytes.Bytes().end()), options);
}

// The file of `pixels`, sealed for the viewer and handed over to it; -1 when it is none
// of the shared memory's.
int HandedOver(const PixelBuffer& pixels) {
  if (pixels.Empty()) return -1;
  // Every unit allocates its pictures from the shared memory (the modules' too, which
  // are handed it): a picture elsewhere is a fault, answered as no picture, not copied.
  const int file = SharedPixelMemory::FileOf(pixels.Data());
  // Sealed against being cut or grown: the viewer reads the whole block without a fault.
  if (file < 0 || fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0) return -1;
  SharedPixelMemory::HandOver(pixels.Data());
  return file;
}

bool Answer(int socket, std::optional<Picture> picture) {
  DecodeAnswer answer;
  if (!picture) return platform::remote::Send(socket, answer);
  const PixelBuffer pixels = std::move(picture->pixels);
  const int file = HandedOver(pixels);
  if (file < 0) return platform::remote::Send(socket, answer);
  answer.decoded = 1;
  answer.frames = picture->frames;
  answer.width = pixels.Width();
  answer.height = pixels.Height();
  answer.stride = pixels.Stride();
  answer.blockBytes = pixels.BlockBytes();
  return platform::remote::Send(socket, answer, file);
  // The pixels are let go here: the viewer holds the file from now on.
}

bool AnswerOpened(int socket, const FrameSource* frames) {
  FrameAnswer answer;
  if (frames != nullptr) {
    answer.opened = 1;
    answer.width = frames->Width();
    answer.height = frames->Height();
    answer.plays = frames->Plays();
    answer.showsOther = frames->LoadShowsFirst() ? 0 : 1;
  }
  return platform::remote::Send(socket, answer);
}

bool AnswerFrame(int socket, FrameSource* frames) {
  FrameAnswer answer;
  std::optional<AnimationFrame> frame;
  try {
    if (frames != nullptr) frame = frames->Next();
  } catch (...) {
    frame.reset();  // out of memory: the frames break here
    answer.broken = 1;
  }
  const int file = frame ? HandedOver(frame->canvas) : -1;
  if (file < 0) {
    answer.broken =
        answer.broken != 0 || frames == nullptr || frames->Broken() || frame.has_value();
    return platform::remote::Send(socket, answer);
  }
  answer.decoded = 1;
  answer.width = frame->canvas.Width();
  answer.height = frame->canvas.Height();
  answer.stride = frame->canvas.Stride();
  answer.blockBytes = frame->canvas.BlockBytes();
  answer.delayMs = frame->delayMs;
  answer.endsLoop = frame->endsLoop;
  return platform::remote::Send(socket, answer, file);
}

}  // namespace

int Serve(int socket) {
  if (!platform::remote::Send(socket, platform::remote::Hello{})) return 0;
  // The animation whose frames the viewer asks for, one at a time.
  std::unique_ptr<FrameSource> frames;
  for (;;) {
    DecodeRequest request;
    UniqueFd body;
    const platform::remote::Received received = platform::remote::Receive(socket, request, &body);
    if (received == platform::remote::Received::kEnd) return 0;  // the viewer has ended
    if (received != platform::remote::Received::kRecord ||
        request.protocol != platform::remote::kDecodeProtocol)
      return 1;
    const RequestKind kind = request.kind;
    const bool withBody = kind == RequestKind::kDecode || kind == RequestKind::kOpenFrames;
    if (withBody != body.Valid() || kind > RequestKind::kEndFrames) return 1;
    // A new picture: the frames of the last one are not asked for again.
    if (withBody || kind == RequestKind::kEndFrames) {
      frames.reset();
      malloc_trim(0);
    }
    if (kind == RequestKind::kEndFrames) continue;
    DisplayFile displayRecord;
    UniqueFd displayFile;
    if (request.displayBytes != 0 &&
        platform::remote::Receive(socket, displayRecord, &displayFile) !=
            platform::remote::Received::kRecord)
      return 1;
    platform::remote::SpareFile spareRecord;
    UniqueFd spareFile;
    if (request.spareBytes != 0) {
      if (platform::remote::Receive(socket, spareRecord, &spareFile) !=
              platform::remote::Received::kRecord ||
          spareRecord.protocol != platform::remote::kDecodeProtocol ||
          spareRecord.bytes != request.spareBytes)
        return 1;
      // The viewer holds it no more: this picture, or a later one, is written there.
      SharedPixelMemory::Keep(std::move(spareFile), spareRecord.bytes);
    }
    if (kind == RequestKind::kNextFrame) {
      if (!AnswerFrame(socket, frames.get())) return 0;
      continue;
    }
    if (kind == RequestKind::kRewindFrames) {
      if (frames) frames->Rewind();
      if (!platform::remote::Send(socket, FrameAnswer{})) return 0;
      continue;
    }
    std::optional<Picture> picture;
    try {
      const std::optional<platform::codec::DisplayProfile> display =
          DisplayOf(request, displayRecord, displayFile.Get());
      displayFile.Reset();
      if (display && kind == RequestKind::kDecode) picture = Decode(request, body.Get(), *display);
      if (display && kind == RequestKind::kOpenFrames)
        frames = OpenFrames(request, body.Get(), *display);
    } catch (...) {
      picture.reset();  // out of memory: no picture
      frames.reset();
    }
    body.Reset();
    const bool sent = kind == RequestKind::kDecode ? Answer(socket, std::move(picture))
                                                   : AnswerOpened(socket, frames.get());
    if (!sent) return 0;
    // What the decode took from the heap goes back, not kept for the next one.
    if (kind == RequestKind::kDecode) malloc_trim(0);
  }
}

}  // namespace decoder
