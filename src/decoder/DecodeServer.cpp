#include "decoder/DecodeServer.h"

#include <fcntl.h>
#include <malloc.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "decoder/AddressSpaceLimit.h"
#include "decoder/SharedPixelMemory.h"
#include "platform/codec/Formats.h"
#include "platform/remote/DecodeMessages.h"
#include "platform/remote/MemoryFile.h"

namespace decoder {

namespace {

using platform::codec::DecodeOptions;
using platform::codec::Picture;
using platform::codec::PixelBuffer;
using platform::process::UniqueFd;
using platform::remote::DecodeAnswer;
using platform::remote::DecodeRequest;
using platform::remote::DisplayFile;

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

std::optional<Picture> Decode(const DecodeRequest& request, int body,
                              const platform::codec::DisplayProfile& display) {
  if (request.unit > 0xFF) return std::nullopt;
  const platform::codec::FormatDecoder* unit =
      platform::codec::UnitFor(static_cast<platform::codec::DecoderUnit>(request.unit));
  if (unit == nullptr) return std::nullopt;
  const platform::remote::MappedBytes bytes =
      platform::remote::MappedBytes::OfSealed(body, request.bodyBytes);
  if (bytes.Empty()) return std::nullopt;
  DecodeOptions options;
  options.maxPixelBytes = request.maxPixelBytes;
  if (request.hasBackground != 0) options.background = request.background;
  options.display = display;
  LimitAddressSpace(options.maxPixelBytes);
  return unit->Decode(bytes.Bytes(), options);
}

bool Answer(int socket, std::optional<Picture> picture) {
  DecodeAnswer answer;
  if (!picture || picture->pixels.Empty()) return platform::remote::Send(socket, answer);
  const PixelBuffer pixels = std::move(picture->pixels);
  // Every unit allocates its pictures from the shared memory (the modules' too, which
  // are handed it): a picture elsewhere is a fault, answered as no picture, not copied.
  const int file = SharedPixelMemory::FileOf(pixels.Data());
  // Sealed against being cut or grown: the viewer reads the whole block without a fault.
  if (file < 0 || fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0)
    return platform::remote::Send(socket, answer);
  SharedPixelMemory::HandOver(pixels.Data());
  answer.decoded = 1;
  answer.frames = picture->frames;
  answer.width = pixels.Width();
  answer.height = pixels.Height();
  answer.stride = pixels.Stride();
  answer.blockBytes = pixels.BlockBytes();
  return platform::remote::Send(socket, answer, file);
  // The pixels are let go here: the viewer holds the file from now on.
}

}  // namespace

int Serve(int socket) {
  if (!platform::remote::Send(socket, platform::remote::Hello{})) return 0;
  for (;;) {
    DecodeRequest request;
    UniqueFd body;
    const platform::remote::Received received = platform::remote::Receive(socket, request, &body);
    if (received == platform::remote::Received::kEnd) return 0;  // the viewer has ended
    if (received != platform::remote::Received::kRecord ||
        request.protocol != platform::remote::kDecodeProtocol || !body.Valid())
      return 1;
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
    std::optional<Picture> picture;
    try {
      const std::optional<platform::codec::DisplayProfile> display =
          DisplayOf(request, displayRecord, displayFile.Get());
      displayFile.Reset();
      if (display) picture = Decode(request, body.Get(), *display);
    } catch (...) {
      picture.reset();  // out of memory: no picture
    }
    body.Reset();
    if (!Answer(socket, std::move(picture))) return 0;
    // What the decode took from the heap goes back, not kept for the next one.
    malloc_trim(0);
  }
}

}  // namespace decoder
