#pragma once
// PNG behind the format interface: every colour type and depth, tRNS, Adam7, eXIf
// orientation and the frame count of APNG (its first frame is the picture).
//
// Image data is inflated by one of two engines. libdeflate is the fast one but needs
// the whole compressed stream at once; zlib's streaming inflate is slower but runs
// while the body still arrives. The whole-body decoder always takes libdeflate, with
// the inflated rows staged in the target's own memory. The stream decoder keeps the
// compressed image data while the body arrives faster than zlib could take it and
// inflates it with libdeflate at the end; once the transfer proves slow it switches
// to streaming and decodes rows as they arrive (PngInflate says which, when the
// caller knows better).
//
// Both fail where the other fails: a picture decodes only when every chunk up to the
// last of the image data is whole, the critical ones with good check values, and the
// image data gives every row before the zlib stream breaks or ends. After that: IEND
// may be missing, and the rest of the zlib stream (its check value, more data,
// damage) is never looked at. Ancillary chunks with bad check values are skipped.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/codec/Decoder.h"

namespace platform::codec {

class PngFormatDecoder final : public FormatDecoder {
 public:
  bool Recognises(std::span<const uint8_t> head) const override;
  std::optional<Picture> Decode(std::span<const uint8_t> body,
                                const DecodeOptions& options) const override;
  // The same for a body the caller no longer needs: its bytes are overwritten (the
  // image data is gathered in place for libdeflate), so no copy of the compressed
  // data is made and the decode needs the picture's memory only.
  std::optional<Picture> DecodeReusingBody(std::span<uint8_t> body,
                                           const DecodeOptions& options) const;
};

enum class PngInflate {
  kAuto,    // keep the compressed data while it arrives fast, stream once it is slow
  kStream,  // zlib from the first byte of image data: least memory, rows as they arrive
  kAtEnd,   // keep it all and inflate with libdeflate at Finish (or when the data ends)
};

// The stream decoder for one body; it does not touch anything shared, so each
// worker thread may run its own.
std::unique_ptr<StreamDecoder> MakePngStreamDecoder(const DecodeOptions& options,
                                                    PngInflate inflate = PngInflate::kAuto);

}  // namespace platform::codec
