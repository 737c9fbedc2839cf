#pragma once
// The PNG reader both decoders run: takes the body in pieces of any size, walks its
// chunks and hands the image data to inflate as PngInflate says (see PngDecoder.h).
//
// Everything it allocates for the picture counts against the picture's limit
// (PixelLimit.h): the target with its staging room, the two scanline buffers and an
// interlaced or turned picture's converted row, the inflaters' state, the compressed
// data kept for libdeflate (or joined for it), a kept eXIf, and the copy a late eXIf's
// turn makes. IHDR alone refuses a picture whose pixels and rows pass the limit, before
// anything is allocated; staging that does not fit gives way to rows one at a time, and
// kept data that does not fit to streaming through zlib.
//
// A load given up (the options' cancel flag) fails the decode at the next chunk, row or
// MiB inflated, in Feed and in Finish alike.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/ColorConversion.h"
#include "platform/codec/Decoder.h"
#include "platform/codec/PixelLimit.h"
#include "platform/codec/png/IsalRowInflater.h"
#include "platform/codec/png/PngDecoder.h"
#include "platform/codec/png/PngHeader.h"
#include "platform/codec/png/PngProfileInflater.h"
#include "platform/codec/png/PngRowConverter.h"
#include "platform/codec/png/PngScanlines.h"
#include "platform/codec/png/ZlibRowInflater.h"

struct libdeflate_decompressor;

namespace platform::codec::png {

class PngReader {
 public:
  // `borrowed`: every piece fed stays where it is until Finish (a whole body in
  // memory), so image data is kept by reference, not copied. With `borrowed`, kAuto
  // without ISA-L is kAtEnd. Without it, kAtEnd keeps a copy up to the most the rows
  // can take and streams the data through zlib past that; kAuto without ISA-L does the
  // same for rows staged in the target and streams other rows from the first byte.
  // `scratch`: with `borrowed`, the body itself, which the reader may overwrite: the
  // image data is gathered in place, over the chunk framing already read.
  PngReader(const DecodeOptions& options, PngInflate inflate, bool borrowed,
            std::span<uint8_t> scratch = {});
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool Feed(std::span<const uint8_t> bytes);
  std::optional<Picture> Finish();
  // The target and what of it is final so far, while the image data comes
  // (StreamDecoder::Arrived).
  Arrival Arrived();

 private:
  enum class State { kSignature, kChunkHeader, kChunkData, kChunkCrc, kEnd, kFailed };

  bool Fail();
  bool StartChunk();
  bool ChunkData(std::span<const uint8_t> piece);
  bool EndChunk(bool crcGood);
  bool TakeHeader();
  bool TakePalette();
  void TakeTransparency();
  void TakeColourChunk(bool crcGood);
  bool StartImage();
  bool ImageData(std::span<const uint8_t> piece);
  bool StartStreaming();
  bool StartIsal();
  bool EndImageData();
  bool InflateKept();
  void DropKept();
  uint64_t WorkBytes(int orientation) const;
  void TakeFrameControl();
  void TakeFrameData();
  uint32_t Frames() const;

  DecodeOptions options_;
  PictureBudget budget_;
  PngInflate inflate_;
  const bool borrowed_;
  State state_ = State::kSignature;
  uint8_t small_[8];  // the signature, a chunk header or a check value being gathered
  size_t have_ = 0;
  uint32_t length_ = 0;
  uint32_t type_ = 0;
  uint32_t left_ = 0;
  uint32_t crc_ = 0;
  bool keep_ = false;  // the current chunk's data is gathered in chunk_
  std::vector<uint8_t> chunk_;

  bool seenHeader_ = false;
  PngHeader header_;
  PngPalette palette_;
  bool seenPalette_ = false;
  bool seenTransparency_ = false;
  std::optional<PngColourKey> key_;
  int orientation_ = 1;      // from an eXIf before the image data
  int lateOrientation_ = 1;  // from one after it
  bool seenExif_ = false;

  // What the chunks before the image data say of the picture's colours; each counts
  // once, the first of its kind.
  ColorDescription colours_;
  uint8_t seenColour_ = 0;                       // the kinds seen, one bit each
  std::unique_ptr<PngProfileInflater> profile_;  // while an iCCP chunk's data comes

  // The animation, when an acTL before the image data declares one: the fcTL chunks
  // whose frame data has come, and the sequence number the next fcTL or fdAT must have.
  uint32_t declaredFrames_ = 0;
  uint32_t framesPresent_ = 0;
  bool frameOpen_ = false;  // an fcTL whose data has not come yet
  uint32_t sequence_ = 0;
  bool animationBroken_ = false;

  // Image data: none yet, its run of IDAT chunks going on, or over.
  enum class Data { kNone, kRunning, kOver } data_ = Data::kNone;
  PixelBuffer target_;
  size_t stagedAt_ = 0;  // where inflated rows may be staged in the target, when they may
  bool staged_ = false;
  std::unique_ptr<PngRowConverter> converter_;
  std::unique_ptr<PngScanlines> rows_;
  std::unique_ptr<ZlibRowInflater> zlib_;  // set once streaming with zlib
  std::unique_ptr<IsalRowInflater> isal_;  // set when streaming with ISA-L
  std::vector<std::span<const uint8_t>> borrowedData_;
  std::span<uint8_t> scratch_;
  size_t gatheredFrom_ = 0, gatheredTo_ = 0;  // the image data gathered in scratch_
  std::vector<uint8_t> keptData_;             // its bytes are taken from the budget as they come
  uint64_t dataBytes_ = 0;                    // image data taken so far, kept or not
  uint64_t workBytes_ = 0;  // taken for the rows and the inflaters while they stand
};

}  // namespace platform::codec::png
