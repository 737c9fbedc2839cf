#include "platform/codec/png/PngReader.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/codec/FormatTable.h"
#include "platform/codec/Orientation.h"

namespace platform::codec::png {

namespace {

constexpr const char* kSignature = kPngSignature.data();

constexpr uint32_t Tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kIHDR = Tag("IHDR"), kPLTE = Tag("PLTE"), kIDAT = Tag("IDAT"),
                   kIEND = Tag("IEND"), kTRNS = Tag("tRNS"), kEXIF = Tag("eXIf"),
                   kACTL = Tag("acTL"), kFCTL = Tag("fcTL"), kFDAT = Tag("fdAT"),
                   kCICP = Tag("cICP"), kICCP = Tag("iCCP"), kSRGB = Tag("sRGB"),
                   kGAMA = Tag("gAMA"), kCHRM = Tag("cHRM");

// Past this an embedded profile is taken for a bomb and passed over (real ones,
// CMYK with their tables, are a few MB).
constexpr size_t kMostProfile = size_t{16} << 20;

// The bit of each colour chunk in seenColour_.
uint8_t ColourBit(uint32_t type) {
  return type == kCICP ? 1 : type == kICCP ? 2 : type == kSRGB ? 4 : type == kGAMA ? 8 : 16;
}

bool ColourChunk(uint32_t type) {
  return type == kCICP || type == kICCP || type == kSRGB || type == kGAMA || type == kCHRM;
}

// Larger EXIF blocks are skipped: the orientation is in the first directory.
constexpr uint32_t kMaxExif = 1 << 20;

// What libdeflate's decompressor takes (about 11 KiB), rounded up.
constexpr uint64_t kLibdeflateBytes = uint64_t{16} << 10;

// Staging the inflated rows in the target may grow it by this much over its pixels;
// beyond that (16-bit RGB and RGBA) the rows are streamed instead.
constexpr double kMaxStagingGrowth = 1.1;

// The most compressed data a picture's rows can take in a sane stream (stored
// blocks cost 5 bytes in 64 KiB). The stream decoder keeps image data for libdeflate
// up to this and streams it through zlib past it, so a stream that goes on past the
// rows costs no memory. Like the choice by the rows' layout (StartImage) it is by the
// data, never by how fast it comes, so a body takes the same path on every machine
// and link (what that costs a slow link: see PngDecoder.h).
uint64_t MostCompressed(uint64_t inflated) {
  return inflated + inflated / 64 + 1024;
}

uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The colour space an ICC profile's header names, as its four letters.
uint32_t ProfileSpace(const std::vector<uint8_t>& icc) {
  return icc.size() >= 20 ? Big32(icc.data() + 16) : 0;
}

bool Critical(uint32_t type) {
  return (type & 0x20000000u) == 0;
}

bool ValidType(uint32_t type) {
  for (int shift = 0; shift < 32; shift += 8) {
    const uint8_t c = static_cast<uint8_t>(type >> shift);
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

struct Free {
  void operator()(uint8_t* p) const { std::free(p); }
};

// A block for the joined image data, on huge pages when it is large: it is written
// once from end to end, like the pixels.
std::unique_ptr<uint8_t[], Free> LargeBlock(size_t bytes) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (bytes < 4 * kHugePage)
    return std::unique_ptr<uint8_t[], Free>(static_cast<uint8_t*>(std::malloc(bytes)));
  bytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, bytes));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (p != nullptr) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return std::unique_ptr<uint8_t[], Free>(p);
}

// kAuto and kIsal as this build and this reader's caller make them.
PngInflate Resolved(PngInflate inflate, bool borrowed) {
  if (inflate == PngInflate::kIsal && !PngHasIsal()) return PngInflate::kStream;
  if (inflate == PngInflate::kAuto && PngHasIsal()) return PngInflate::kIsal;
  if (inflate == PngInflate::kAuto && borrowed) return PngInflate::kAtEnd;
  return inflate;
}

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

PngReader::PngReader(const DecodeOptions& options, PngInflate inflate, bool borrowed,
                     std::span<uint8_t> scratch)
    : options_(options),
      budget_(options),
      inflate_(Resolved(inflate, borrowed)),
      borrowed_(borrowed),
      scratch_(scratch) {}

PngReader::~PngReader() = default;

bool PngReader::Fail() {
  state_ = State::kFailed;
  isal_.reset();  // first: its thread may still be taking rows
  rows_.reset();
  profile_.reset();
  zlib_.reset();
  converter_.reset();
  target_ = PixelBuffer();
  borrowedData_ = {};
  keptData_ = {};
  return false;
}

bool PngReader::Feed(std::span<const uint8_t> bytes) {
  if (state_ != State::kFailed && options_.Cancelled()) return Fail();
  while (!bytes.empty()) {
    switch (state_) {
      case State::kFailed:
        return false;
      case State::kEnd:
        return true;  // whatever follows IEND is not the picture's
      case State::kSignature:
      case State::kChunkHeader:
      case State::kChunkCrc: {
        const size_t want = state_ == State::kChunkCrc ? 4 : 8;
        const size_t k = std::min(want - have_, bytes.size());
        std::memcpy(small_ + have_, bytes.data(), k);
        have_ += k;
        bytes = bytes.subspan(k);
        if (have_ < want) break;
        have_ = 0;
        if (state_ == State::kSignature) {
          if (std::memcmp(small_, kSignature, 8) != 0) return Fail();
          state_ = State::kChunkHeader;
        } else if (state_ == State::kChunkHeader) {
          if (options_.Cancelled()) return Fail();
          length_ = Big32(small_);
          type_ = Big32(small_ + 4);
          if (length_ > 0x7FFFFFFFu || !ValidType(type_)) return Fail();
          crc_ = libdeflate_crc32(0, small_ + 4, 4);
          left_ = length_;
          if (!StartChunk()) return Fail();
          state_ = left_ > 0 ? State::kChunkData : State::kChunkCrc;
        } else {
          const bool end = type_ == kIEND;
          if (!EndChunk(Big32(small_) == crc_)) return Fail();
          if (state_ == State::kFailed) return false;
          state_ = end ? State::kEnd : State::kChunkHeader;
        }
        break;
      }
      case State::kChunkData: {
        const size_t k = std::min<size_t>(left_, bytes.size());
        const std::span<const uint8_t> piece = bytes.first(k);
        crc_ = libdeflate_crc32(crc_, piece.data(), k);
        left_ -= static_cast<uint32_t>(k);
        bytes = bytes.subspan(k);
        if (!ChunkData(piece)) return Fail();
        if (left_ == 0) state_ = State::kChunkCrc;
        break;
      }
    }
  }
  return state_ != State::kFailed;
}

bool PngReader::StartChunk() {
  if (!seenHeader_ && type_ != kIHDR) return false;
  if (type_ != kIDAT && data_ == Data::kRunning && !EndImageData()) return false;
  keep_ = false;
  chunk_.clear();
  if (type_ == kIHDR) {
    if (seenHeader_ || length_ != 13) return false;
    keep_ = true;
  } else if (type_ == kPLTE) {
    keep_ = length_ <= 3 * 256;
    if (!keep_ && header_.colourType == kPalette) return false;
  } else if (type_ == kIDAT) {
    if (data_ == Data::kNone && !StartImage()) return false;
  } else if (type_ == kIEND) {
    if (data_ != Data::kOver) return false;  // no image data at all
  } else if (Critical(type_)) {
    return false;  // a critical chunk this reader does not know: no safe way on
  } else if (data_ == Data::kNone && type_ == kICCP) {
    if ((seenColour_ & ColourBit(kICCP)) == 0)
      profile_ = std::make_unique<PngProfileInflater>(kMostProfile, budget_);
  } else if (data_ == Data::kNone) {
    keep_ = (type_ == kTRNS && length_ <= 256) || (type_ == kACTL && length_ == 8) ||
            (type_ == kEXIF && length_ <= kMaxExif) || (type_ == kCICP && length_ == 4) ||
            (type_ == kSRGB && length_ == 1) || (type_ == kGAMA && length_ == 4) ||
            (type_ == kCHRM && length_ == 32);
  } else {
    keep_ = type_ == kEXIF && length_ <= kMaxExif;
  }
  // An animation's frame controls whole, and the sequence number of its frame data.
  if (declaredFrames_ > 0 && (type_ == kFCTL || type_ == kFDAT)) keep_ = true;
  // A kept EXIF block counts against the limit while it stands; the others are tiny.
  if (keep_ && type_ == kEXIF && !budget_.Take(length_)) return false;
  if (keep_) chunk_.reserve(type_ == kFDAT ? 4 : length_);
  return true;
}

bool PngReader::ChunkData(std::span<const uint8_t> piece) {
  if (type_ == kIDAT) return ImageData(piece);
  if (type_ == kICCP && profile_) profile_->Feed(piece);
  if (type_ == kFDAT && keep_) {
    piece = piece.first(std::min(piece.size(), 4 - std::min<size_t>(chunk_.size(), 4)));
  }
  if (keep_) chunk_.insert(chunk_.end(), piece.begin(), piece.end());
  return true;
}

bool PngReader::EndChunk(bool crcGood) {
  if (keep_ && type_ == kEXIF) {
    // Given back whatever comes of it; its memory goes with it.
    budget_.Give(length_);
    if (!crcGood) std::vector<uint8_t>().swap(chunk_);
  }
  if (ColourChunk(type_) && data_ == Data::kNone) TakeColourChunk(crcGood);
  if (!crcGood) {
    if (declaredFrames_ > 0 && (type_ == kFCTL || type_ == kFDAT)) animationBroken_ = true;
    return !Critical(type_);  // a damaged ancillary chunk is passed over
  }
  if (!keep_) return true;
  const uint8_t* d = chunk_.data();
  if (type_ == kIHDR) return TakeHeader();
  if (type_ == kPLTE) return TakePalette();
  if (type_ == kTRNS) {
    TakeTransparency();
  } else if (type_ == kACTL) {
    // A valid animation names its frame count before the image data.
    const uint32_t frames = Big32(d);
    if (declaredFrames_ == 0 && frames >= 1 && frames <= 0x7FFFFFFFu) declaredFrames_ = frames;
  } else if (type_ == kFCTL) {
    TakeFrameControl();
  } else if (type_ == kFDAT) {
    TakeFrameData();
  } else if (type_ == kEXIF) {
    if (!seenExif_) {
      seenExif_ = true;
      (data_ == Data::kNone ? orientation_ : lateOrientation_) = ExifOrientation(chunk_);
    }
    std::vector<uint8_t>().swap(chunk_);
  }
  return true;
}

// fcTL and fdAT share one run of sequence numbers from 0, in order, with no gaps or
// duplicates; each fcTL is followed by its frame's data (IDAT for a first frame that is
// the default image, fdAT for any other) before the next fcTL.
void PngReader::TakeFrameControl() {
  if (chunk_.size() != 26 || Big32(chunk_.data()) != sequence_ || frameOpen_) {
    animationBroken_ = true;
    return;
  }
  ++sequence_;
  frameOpen_ = true;
}

void PngReader::TakeFrameData() {
  if (chunk_.size() != 4 || Big32(chunk_.data()) != sequence_ || data_ == Data::kNone ||
      (!frameOpen_ && framesPresent_ == 0)) {
    animationBroken_ = true;
    return;
  }
  ++sequence_;
  if (frameOpen_) {
    frameOpen_ = false;
    ++framesPresent_;
  }
}

// acTL's frame count must equal the fcTL chunks that follow; where it does not, or where a
// frame control comes without data or the chunks are out of sequence, the animation is
// broken and only the default image is shown. So such a file counts one frame, and a
// count the frames present do not bear out is never shown.
uint32_t PngReader::Frames() const {
  if (declaredFrames_ == 0 || animationBroken_ || frameOpen_) return 1;
  return framesPresent_ == declaredFrames_ ? declaredFrames_ : 1;
}

bool PngReader::TakeHeader() {
  const uint8_t* d = chunk_.data();
  header_.width = Big32(d);
  header_.height = Big32(d + 4);
  header_.depth = d[8];
  header_.colourType = d[9];
  header_.interlaced = d[12] == 1;
  seenHeader_ = true;
  if (header_.width == 0 || header_.height == 0 || header_.width > 0x7FFFFFFFu ||
      header_.height > 0x7FFFFFFFu)
    return false;
  if (!header_.ValidCombination() || d[10] != 0 || d[11] != 0 || d[12] > 1) return false;
  // Refused before any memory is allocated when the pixels and the rows' buffers alone
  // pass the limit (a 2^28 x 1 picture of 16-bit RGBA has 1 GiB of pixels, but rows of
  // 2 GiB each); the rest is counted as it is allocated.
  const uint64_t pixels = PixelBufferBytes(header_.width, header_.height);
  return budget_.Fits(AddBytes(pixels, WorkBytes(1)));
}

// What decoding the image data allocates besides the target: the rows' buffers and the
// state of the inflaters the engine runs (ISA-L alone, or zlib and libdeflate).
uint64_t PngReader::WorkBytes(int orientation) const {
  const uint64_t inflaters = inflate_ == PngInflate::kIsal
                                 ? IsalRowInflater::MemoryBytes()
                                 : ZlibRowInflater::kMemoryBytes + kLibdeflateBytes;
  return PngScanlines::MemoryBytes(header_, orientation) + inflaters;
}

bool PngReader::TakePalette() {
  const bool needed = header_.colourType == kPalette;
  if (seenPalette_) return !needed;  // a second one breaks a palette picture only
  if (data_ != Data::kNone || header_.colourType == kGrey || header_.colourType == kGreyAlpha)
    return true;  // too late, or meaningless: passed over
  const size_t entries = chunk_.size() / 3;
  if (chunk_.size() % 3 != 0 || entries == 0) return !needed;
  seenPalette_ = true;
  // Entries past what the depth can index are never used.
  const size_t usable = needed ? std::min<size_t>(entries, size_t{1} << header_.depth) : entries;
  palette_.size = static_cast<int>(usable);
  std::memcpy(palette_.rgb, chunk_.data(), usable * 3);
  return true;
}

void PngReader::TakeTransparency() {
  if (seenTransparency_) return;
  seenTransparency_ = true;
  const uint8_t* d = chunk_.data();
  const size_t n = chunk_.size();
  switch (header_.colourType) {
    case kPalette:
      if (seenPalette_ && n >= 1 && n <= static_cast<size_t>(palette_.size))
        std::memcpy(palette_.alpha, d, n);
      break;
    case kGrey:
      if (n == 2) key_ = PngColourKey{static_cast<uint16_t>(d[0] << 8 | d[1]), 0, 0, 0};
      break;
    case kRgb:
      if (n == 6)
        key_ = PngColourKey{0, static_cast<uint16_t>(d[0] << 8 | d[1]),
                            static_cast<uint16_t>(d[2] << 8 | d[3]),
                            static_cast<uint16_t>(d[4] << 8 | d[5])};
      break;
    default:
      break;  // the alpha channel says it all
  }
}

// The colour chunks as the picture's colour type allows them; one that is damaged or
// does not fit is passed over as if it were not there. Which of them counts is
// ColorDescription's order.
void PngReader::TakeColourChunk(bool crcGood) {
  const uint8_t bit = ColourBit(type_);
  if ((seenColour_ & bit) != 0) return;
  const uint8_t* d = chunk_.data();
  const bool grey = header_.colourType == kGrey || header_.colourType == kGreyAlpha;
  if (type_ == kICCP) {
    // profile_ is this chunk's; once taken it stays, holding the profile's share of the
    // budget.
    std::optional<std::vector<uint8_t>> icc;
    if (profile_) icc = profile_->Finish();
    // RGB pictures need an RGB profile; grey ones a grey one, or an RGB one, which
    // their words (red, green and blue the same) can go through as well.
    const uint32_t space = icc && crcGood ? ProfileSpace(*icc) : 0;
    if (space != Tag("RGB ") && !(grey && space == Tag("GRAY"))) {
      profile_.reset();
      return;
    }
    colours_.icc = std::move(*icc);
  } else if (!crcGood || !keep_) {
    return;
  } else if (type_ == kCICP) {
    // Only RGB's matrix (none) and full range describe PNG's samples.
    if (d[2] != 0 || d[3] != 1) return;
    colours_.primaries = d[0];
    colours_.transfer = d[1];
  } else if (type_ == kSRGB) {
    colours_.srgb = true;
  } else if (type_ == kGAMA) {
    colours_.gamma = Big32(d);
    if (colours_.gamma == 0) return;
  } else {
    std::array<uint32_t, 8> c;
    for (size_t i = 0; i < c.size(); ++i) c[i] = Big32(d + 4 * i);
    colours_.chromaticities = c;
  }
  seenColour_ |= bit;
}

bool PngReader::StartImage() {
  if (header_.colourType == kPalette && !seenPalette_) return false;
  data_ = Data::kRunning;
  if (frameOpen_) {
    // The default image is the animation's first frame.
    frameOpen_ = false;
    ++framesPresent_;
  }
  workBytes_ = WorkBytes(orientation_);
  if (!budget_.Take(workBytes_)) return false;
  const bool turned = OrientationSwapsSides(orientation_);
  const int w = static_cast<int>(turned ? header_.height : header_.width);
  const int h = static_cast<int>(turned ? header_.width : header_.height);
  // The inflated rows may be staged at the end of the target when each row, once
  // converted, lands only on rows already taken out of it.
  const uint64_t inflated = InflatedBytes(header_);
  const uint64_t pixels = (uint64_t{header_.width} + 3) / 4 * 4 * 4 * header_.height;
  staged_ = inflate_ != PngInflate::kStream && !header_.interlaced && orientation_ == 1 &&
            static_cast<double>(inflated) <= kMaxStagingGrowth * static_cast<double>(pixels);
  size_t block = staged_ ? static_cast<size_t>(std::max(inflated, pixels)) : 0;
  // Staging room past the pixels that the limit cannot spare: the rows go one at a time.
  if (staged_ && !budget_.Fits(PixelBufferBytes(w, h, block))) {
    staged_ = false;
    block = 0;
  }
  if (!budget_.Take(PixelBufferBytes(w, h, block))) return false;
  target_ = PixelBuffer::Allocate(w, h, block);
  if (target_.Empty()) return false;
  stagedAt_ = staged_ ? block - static_cast<size_t>(inflated) : 0;
  converter_ = std::make_unique<PngRowConverter>(header_, palette_, key_, options_.background,
                                                 colours_, options_.display);
  // The conversion is found: the profile's bytes are no longer needed.
  std::vector<uint8_t>().swap(colours_.icc);
  profile_.reset();
  rows_ = std::make_unique<PngScanlines>(header_, *converter_, target_, orientation_,
                                         BestVectorLevel(), options_.cancelled);
  if (inflate_ == PngInflate::kStream) return StartStreaming();
  if (inflate_ == PngInflate::kIsal) return StartIsal();
  // Rows that cannot be staged go through zlib even when the data is kept, so by
  // default they are streamed from the first byte: the same work, done on the way.
  if (inflate_ == PngInflate::kAuto && !staged_) return StartStreaming();
  return true;
}

bool PngReader::StartIsal() {
  PngStaging staging;
  if (staged_) {
    staging.block = reinterpret_cast<uint8_t*>(target_.Data());
    staging.at = stagedAt_;
    staging.bytes = static_cast<size_t>(InflatedBytes(header_));
    staging.inflatedRow = header_.RowBytes(header_.width) + 1;
    staging.targetRow = target_.Stride() * 4;
  }
  isal_ = std::make_unique<IsalRowInflater>(*rows_, staging);
  return true;
}

bool PngReader::StartStreaming() {
  zlib_ = std::make_unique<ZlibRowInflater>();
  for (const auto& piece : borrowedData_)
    if (!zlib_->Feed(piece, *rows_)) return false;
  if (!zlib_->Feed(keptData_, *rows_)) return false;
  borrowedData_ = {};
  DropKept();
  return true;
}

void PngReader::DropKept() {
  budget_.Give(keptData_.size());
  keptData_ = {};
}

bool PngReader::ImageData(std::span<const uint8_t> piece) {
  // Image data past the last row, or in a second run of IDAT chunks, is not inflated.
  if (data_ == Data::kOver || piece.empty()) return true;
  if (isal_) return isal_->Inflated() || isal_->Feed(piece);
  if (rows_->Complete()) return true;
  if (zlib_) return zlib_->Feed(piece, *rows_);
  if (borrowed_ && staged_ && !scratch_.empty()) {
    // Moved down over the framing already read: the write never passes the read.
    const size_t at = static_cast<size_t>(piece.data() - scratch_.data());
    if (gatheredTo_ == 0) gatheredFrom_ = gatheredTo_ = at;
    std::memmove(scratch_.data() + gatheredTo_, piece.data(), piece.size());
    gatheredTo_ += piece.size();
  } else if (borrowed_) {
    borrowedData_.push_back(piece);
  } else {
    // Kept up to the most the rows can take, or what the limit leaves, whichever is
    // less; the room is reserved once, so it never grows by copying.
    if (keptData_.capacity() == 0)
      keptData_.reserve(
          static_cast<size_t>(std::min(MostCompressed(InflatedBytes(header_)), budget_.Left())));
    if (keptData_.size() + piece.size() > keptData_.capacity() || !budget_.Take(piece.size()))
      return StartStreaming() && zlib_->Feed(piece, *rows_);
    keptData_.insert(keptData_.end(), piece.begin(), piece.end());
  }
  dataBytes_ += piece.size();
  return true;
}

bool PngReader::EndImageData() {
  data_ = Data::kOver;
  if (isal_) return isal_->Finish();
  if (!zlib_ && !InflateKept()) return false;
  borrowedData_ = {};
  DropKept();
  return rows_->Complete();
}

// The kept image data through libdeflate, the rows staged in the target; zlib for
// what libdeflate cannot settle alone: rows that cannot be staged, and streams that do
// not end exactly after the last row (libdeflate cannot stop there).
bool PngReader::InflateKept() {
  if (staged_) {
    std::span<const uint8_t> in = keptData_;
    std::unique_ptr<uint8_t[], Free> joined;
    if (gatheredTo_ > gatheredFrom_) {
      in = scratch_.subspan(gatheredFrom_, gatheredTo_ - gatheredFrom_);
    } else if (borrowed_ && borrowedData_.size() == 1) {
      in = borrowedData_.front();
    } else if (borrowed_) {
      size_t total = 0;
      for (const auto& piece : borrowedData_) total += piece.size();
      if (total > MostCompressed(InflatedBytes(header_)) || !budget_.Fits(total)) {
        // Joined it would cost more than the picture, or than the limit leaves.
        ZlibRowInflater zlib;
        for (const auto& piece : borrowedData_)
          if (!zlib.Feed(piece, *rows_)) return false;
        return true;
      }
      joined = LargeBlock(total);
      if (!joined) return false;
      size_t at = 0;
      for (const auto& piece : borrowedData_) {
        std::memcpy(joined.get() + at, piece.data(), piece.size());
        at += piece.size();
      }
      in = std::span<const uint8_t>(joined.get(), total);
    }
    if (rows_->Cancelled()) return false;
    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(
        libdeflate_alloc_decompressor());
    if (!d) return false;
    uint8_t* staging = reinterpret_cast<uint8_t*>(target_.Data()) + stagedAt_;
    const size_t inflated = static_cast<size_t>(InflatedBytes(header_));
    size_t used = 0, made = 0;
    const libdeflate_result r = libdeflate_zlib_decompress_ex(d.get(), in.data(), in.size(),
                                                              staging, inflated, &used, &made);
    if (r == LIBDEFLATE_SUCCESS) {
      if (made != inflated) return false;  // the stream ended before the last row
      return rows_->Take(staging, inflated);
    }
    ZlibRowInflater zlib;
    return zlib.Feed(in, *rows_);
  }
  ZlibRowInflater zlib;
  for (const auto& piece : borrowedData_)
    if (!zlib.Feed(piece, *rows_)) return false;
  return zlib.Feed(keptData_, *rows_);
}

std::optional<Picture> PngReader::Finish() {
  if (state_ == State::kFailed) return std::nullopt;
  if (options_.Cancelled()) {
    Fail();
    return std::nullopt;
  }
  // The body may end after the image data without IEND, but not inside a chunk.
  const bool between = state_ == State::kEnd || (state_ == State::kChunkHeader && have_ == 0);
  if (!between || data_ == Data::kNone) {
    Fail();
    return std::nullopt;
  }
  if (data_ == Data::kRunning && !EndImageData()) {
    Fail();
    return std::nullopt;
  }
  isal_.reset();
  rows_.reset();
  zlib_.reset();
  budget_.Give(std::exchange(workBytes_, 0));
  // A late eXIf's turn is a copy beside the stored pixels.
  if (lateOrientation_ >= 2 && lateOrientation_ <= 8) {
    const bool swaps = OrientationSwapsSides(lateOrientation_);
    const int w = target_.Width(), h = target_.Height();
    if (options_.Cancelled() ||
        !budget_.Take(swaps ? PixelBufferBytes(h, w) : PixelBufferBytes(w, h))) {
      Fail();
      return std::nullopt;
    }
  }
  Picture picture;
  picture.pixels = Orient(std::move(target_), lateOrientation_);
  picture.frames = Frames();
  state_ = State::kFailed;  // nothing more to give
  if (picture.pixels.Empty()) return std::nullopt;
  return picture;
}

Arrival PngReader::Arrived() {
  // A turn after the image data moves every pixel at the end: nothing stands yet.
  if (data_ == Data::kNone || !rows_ || target_.Empty() || lateOrientation_ != 1) return {};
  Arrival arrival;
  arrival.rows = rows_->FinalRows();
  arrival.passes = rows_->FinalPasses();
  if (arrival.rows > 0 || arrival.passes > 0) arrival.pixels = &target_;
  return arrival;
}

}  // namespace platform::codec::png
