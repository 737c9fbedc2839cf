#pragma once
// PNG behind the format interface: every colour type and depth, tRNS, Adam7, eXIf
// orientation and the frame count of APNG (its first frame is the picture).
//
// Image data is inflated by one of three engines. ISA-L's streaming inflate runs while
// the body still arrives, so the compressed data is never kept, and it is the fastest
// here on photos (about 1.5 times libdeflate, 2.5 times zlib); on flat pictures
// (screenshots, drawings) libdeflate inflates faster still, but there the rows cost
// more than inflating them, and with the rows taken out beside it ISA-L's decode stays
// within a tenth of libdeflate's. Where the build has it, both decoders take it
// (PngInflate::kAuto). Without it, libdeflate is the fast one but needs the whole
// compressed stream at once, and zlib's streaming inflate is slower but runs as the
// body arrives: both decoders then take libdeflate, the stream decoder keeping a copy
// of the compressed image data and inflating it at the end. It streams through zlib
// instead where libdeflate would not serve: from the first byte for rows that cannot
// be staged (below), which zlib inflates in any case, and once the image data is
// longer than the picture's rows could take, so a stream running on past them costs
// no memory. The choice is by the data alone, never by the pace it comes at, so a body
// decodes or fails the same way on every machine and link. Keeping suits a file or a
// fast link, where it decodes a photo in two thirds to three quarters of the time
// streaming through zlib takes, a flat picture in a third. On a slow link it costs the
// inflate after the last byte instead of on the way (about 0.3 s for a 24-megapixel
// photo here, 30 ms for a screenshot) and the compressed copy until then. PngInflate
// names one engine, for the caller that knows better.
//
// Rows are staged in the target's own memory where the layout allows (no interlacing
// or turning, nor 16-bit RGB or RGBA): inflated there in long runs, each row then
// unfiltered and converted into the pixels in front of it.
//
// Every decoder and engine fails where the others fail: a picture decodes only when every chunk up
// to the last of the image data is whole, the critical ones with good check values, and the image
// data gives every row before the zlib stream breaks or ends. After that: IEND may be missing, and
// the rest of the zlib stream (its check value, more data, damage) is never looked at. Ancillary
// chunks with bad check values are skipped.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/codec/Decoder.h"

namespace platform::codec {

enum class PngInflate {
  kAuto,    // the fastest this build has (see above)
  kIsal,    // ISA-L from the first byte of image data (zlib's, as kStream, without it)
  kStream,  // zlib from the first byte of image data: rows as they arrive, little memory
  kAtEnd,   // keep it and inflate with libdeflate when the data ends (the stream decoder:
            // through zlib once it is longer than the rows could take)
};

// Whether this build inflates with ISA-L (kIsal is kStream otherwise).
bool PngHasIsal();

class PngFormatDecoder final : public FormatDecoder {
 public:
  explicit PngFormatDecoder(PngInflate inflate = PngInflate::kAuto) : inflate_(inflate) {}
  std::optional<Picture> Decode(std::span<const uint8_t> body,
                                const DecodeOptions& options) const override;
  // For libdeflate the image data is gathered in place in the body, so no copy of the
  // compressed data is made and the decode needs the picture's memory only.
  std::optional<Picture> DecodeReusingBody(std::span<uint8_t> body,
                                           const DecodeOptions& options) const override;
  // MakePngStreamDecoder with this unit's engine.
  std::unique_ptr<StreamDecoder> StartStream(const DecodeOptions& options) const override;
  // An animated PNG's frames (ApngFrames.h).
  std::unique_ptr<FrameSource> OpenFrames(std::string body,
                                          const DecodeOptions& options) const override;

 private:
  const PngInflate inflate_;
};

// The stream decoder for one body; it does not touch anything shared, so each
// worker thread may run its own.
std::unique_ptr<StreamDecoder> MakePngStreamDecoder(const DecodeOptions& options,
                                                    PngInflate inflate = PngInflate::kAuto);

}  // namespace platform::codec
