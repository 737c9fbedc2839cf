// Our PNG decoder against Qt's on the same bytes from memory: the 6000 x 4000 RGBA
// photo, a 5120 x 2880 RGB one and a 3840 x 2160 screenshot-like RGB picture (flat, so
// it inflates far), end to end (composited over a background, as a
// load shows them, and premultiplied), through the whole-body decoder (the engine it
// takes by default, and each engine) and the stream decoder (ISA-L and zlib
// streaming, and kept for libdeflate); then each part alone: inflate with each engine,
// and every unfilter kernel at every vector level.
// Peak memory is the process's high-water mark over a decode beyond what stood before
// it (the body itself stands before), next to the picture's 32-bit size.
#include <benchmark/benchmark.h>
#if defined(IMAGEVCL_BENCH_ISAL)
#include <isa-l/igzip_lib.h>
#endif
#include <libdeflate.h>
#include <malloc.h>
#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "BenchPictures.h"
#include "ResidentMemory.h"
#include "platform/codec/png/PngDecoder.h"
#include "platform/codec/png/Unfilter.h"

namespace {

using platform::codec::DecodeOptions;
using platform::codec::PngInflate;

constexpr uint32_t kBackground = 0x336699;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

constexpr int kPictures = 3;

const std::vector<uint8_t>& Body(int which) {
  static const std::vector<uint8_t> bodies[kPictures] = {ReadFile(bench::BigPicturePath()),
                                                         ReadFile(bench::RgbPicturePath()),
                                                         ReadFile(bench::FlatPicturePath())};
  return bodies[which];
}

const char* Name(int which) {
  static const char* const names[kPictures] = {"rgba_6000x4000", "rgb_5120x2880", "flat_3840x2160"};
  return names[which];
}

double PictureMB(int which) {
  static const double pixels[kPictures] = {double{bench::kBigWidth} * bench::kBigHeight,
                                           double{bench::kRgbWidth} * bench::kRgbHeight,
                                           double{bench::kFlatWidth} * bench::kFlatHeight};
  return pixels[which] * 4 / 1e6;
}

// The high-water mark of resident memory over `run`, above what was resident before.
template <typename Run>
double PeakExtraMB(Run run) {
  malloc_trim(0);
  bench::ResetPeak();
  const long before = bench::StatusKB("VmRSS");
  run();
  return static_cast<double>(bench::StatusKB("VmHWM") - before) * 1024 / 1e6;  // MB as picture_MB
}

template <typename Decode>
void Report(benchmark::State& state, int which, Decode decode) {
  bool ok = decode().has_value();  // once untimed: the first run in a process pays extra
  for (auto _ : state) {
    auto picture = decode();
    ok = ok && picture.has_value();
    benchmark::DoNotOptimize(picture);
  }
  if (!ok) state.SkipWithError("the picture did not decode");
  state.counters["peak_extra_MB"] = PeakExtraMB([&] { benchmark::DoNotOptimize(decode()); });
  state.counters["picture_MB"] = PictureMB(which);
}

void OptionsFor(DecodeOptions& o, bool over) {
  if (over) o.background = kBackground;
}

// The same body saying its colours are Display P3's (a cICP chunk after IHDR), so each
// row is converted to sRGB as it is made.
std::vector<uint8_t> TaggedBody(int which) {
  const auto& body = Body(which);
  constexpr size_t kAfterHeader = 8 + 25;
  std::vector<uint8_t> chunk = {0, 0, 0, 4, 'c', 'I', 'C', 'P', 12, 13, 0, 1};
  const uLong crc = crc32(0, chunk.data() + 4, 8);
  for (const int shift : {24, 16, 8, 0}) chunk.push_back(static_cast<uint8_t>(crc >> shift));
  std::vector<uint8_t> tagged(body.begin(), body.begin() + kAfterHeader);
  tagged.insert(tagged.end(), chunk.begin(), chunk.end());
  tagged.insert(tagged.end(), body.begin() + kAfterHeader, body.end());
  return tagged;
}

// Colours converted against the same picture untagged, over a background.
void BM_PngColour(benchmark::State& state, int which, bool tagged) {
  const std::vector<uint8_t> body = tagged ? TaggedBody(which) : Body(which);
  DecodeOptions o;
  o.background = kBackground;
  const platform::codec::PngFormatDecoder d;
  Report(state, which, [&] { return d.Decode(body, o); });
}

// Whole body in memory, rows staged in the target.
void BM_PngWhole(benchmark::State& state, int which, bool over, PngInflate inflate) {
  const auto& body = Body(which);
  DecodeOptions o;
  OptionsFor(o, over);
  const platform::codec::PngFormatDecoder d(inflate);
  Report(state, which, [&] { return d.Decode(body, o); });
}

// A body the caller gives up: the image data gathered in place, no copy of it.
void BM_PngReusingBody(benchmark::State& state, int which) {
  const auto& body = Body(which);
  DecodeOptions o;
  o.background = kBackground;
  const platform::codec::PngFormatDecoder d;
  std::vector<uint8_t> scratch(body.size());
  // The copy back is part of each run (a few ms over the body): the decode spoils it.
  Report(state, which, [&] {
    std::copy(body.begin(), body.end(), scratch.begin());
    return d.DecodeReusingBody(scratch, o);
  });
}

// The body fed in 16 KiB pieces, as curl hands a download over.
constexpr size_t kPiece = 16384;

void BM_PngStream(benchmark::State& state, int which, PngInflate inflate) {
  const auto& body = Body(which);
  DecodeOptions o;
  o.background = kBackground;
  Report(state, which, [&] {
    auto d = platform::codec::MakePngStreamDecoder(o, inflate);
    for (size_t at = 0; at < body.size(); at += kPiece)
      d->Feed(std::span(body).subspan(at, std::min<size_t>(kPiece, body.size() - at)));
    return d->Finish();
  });
}

// Qt's reader on the same bytes, as the viewer decodes today.
void BM_QtImageReader(benchmark::State& state, int which) {
  const auto& body = Body(which);
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(body.data()), body.size());
  Report(state, which, [&]() -> std::optional<QImage> {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "png");
    reader.setAllocationLimit(2048);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
  });
}

// The image data of a body: its IDAT chunks joined, and the inflated size.
struct ImageData {
  std::vector<uint8_t> zlib;
  size_t inflated = 0;
};

const ImageData& DataOf(int which) {
  static ImageData data[kPictures];
  ImageData& d = data[which];
  if (!d.zlib.empty()) return d;
  const auto& b = Body(which);
  uint32_t w = 0, h = 0, channels = 4;
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t n =
        uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
    const uint8_t* p = b.data() + at + 8;
    if (std::memcmp(b.data() + at + 4, "IHDR", 4) == 0) {
      w = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
      h = uint32_t{p[4]} << 24 | uint32_t{p[5]} << 16 | uint32_t{p[6]} << 8 | p[7];
      channels = p[9] == 6 ? 4 : 3;
    }
    if (std::memcmp(b.data() + at + 4, "IDAT", 4) == 0) d.zlib.insert(d.zlib.end(), p, p + n);
    at += 12 + n;
  }
  d.inflated = size_t{h} * (size_t{w} * channels + 1);
  return d;
}

void BM_InflateZlib(benchmark::State& state, int which) {
  const ImageData& d = DataOf(which);
  std::vector<uint8_t> out(d.inflated);
  for (auto _ : state) {
    uLongf n = out.size();
    if (uncompress(out.data(), &n, d.zlib.data(), d.zlib.size()) != Z_OK || n != out.size())
      state.SkipWithError("zlib failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.inflated));
}

#if defined(IMAGEVCL_BENCH_ISAL)
// ISA-L's streaming inflate over the raw deflate data, into one block, in runs of
// 256 KiB as the stream decoder gathers them.
void BM_InflateIsal(benchmark::State& state, int which) {
  const ImageData& d = DataOf(which);
  std::vector<uint8_t> out(d.inflated);
  auto s = std::make_unique<inflate_state>();
  for (auto _ : state) {
    isal_inflate_init(s.get());
    s->crc_flag = ISAL_DEFLATE;
    s->next_out = out.data();
    s->avail_out = static_cast<uint32_t>(out.size());
    for (size_t at = 2; at < d.zlib.size() && s->block_state != ISAL_BLOCK_FINISH;) {
      const size_t n = std::min<size_t>(262144, d.zlib.size() - at);
      s->next_in = const_cast<uint8_t*>(d.zlib.data() + at);
      s->avail_in = static_cast<uint32_t>(n);
      if (isal_inflate(s.get()) < 0) return state.SkipWithError("ISA-L failed");
      at += n - s->avail_in;
    }
    if (s->total_out != d.inflated) return state.SkipWithError("ISA-L stopped short");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.inflated));
}
#endif

void BM_InflateLibdeflate(benchmark::State& state, int which) {
  const ImageData& d = DataOf(which);
  std::vector<uint8_t> out(d.inflated);
  libdeflate_decompressor* z = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    if (libdeflate_zlib_decompress(z, d.zlib.data(), d.zlib.size(), out.data(), out.size(),
                                   nullptr) != LIBDEFLATE_SUCCESS)
      state.SkipWithError("libdeflate failed");
  }
  libdeflate_free_decompressor(z);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.inflated));
}

// One filter over the 6000 x 4000 picture's worth of rows (96 MB at 4 bytes a pixel).
void BM_Unfilter(benchmark::State& state, platform::codec::png::VectorLevel level, int bpp,
                 int filter) {
  using namespace platform::codec::png;
  if (!Supports(level)) {
    state.SkipWithError("this processor does not run it");
    return;
  }
  const size_t rowBytes = size_t{bench::kBigWidth} * bpp, rows = bench::kBigHeight;
  const size_t span = kUnfilterLead + rowBytes + kUnfilterSlack;
  std::vector<uint8_t> data(span * rows);
  std::mt19937 rng(1);
  for (auto& b : data) b = static_cast<uint8_t>(rng() & 7);
  const UnfilterKernels k = KernelsFor(bpp, level);
  std::vector<uint8_t> zeros(span, 0);
  for (auto _ : state) {
    const uint8_t* prev = zeros.data() + kUnfilterLead;
    for (size_t y = 0; y < rows; ++y) {
      uint8_t* row = data.data() + y * span + kUnfilterLead;
      std::memset(row - kUnfilterLead, 0, kUnfilterLead);
      UnfilterRow(static_cast<uint8_t>(filter), row, prev, rowBytes, k);
      prev = row;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rowBytes * rows));
}

const bool kRegistered = [] {
  using platform::codec::png::VectorLevel;
  for (int which = 0; which < kPictures; ++which) {
    const std::string n = Name(which);
    benchmark::RegisterBenchmark(("png_whole_over/" + n).c_str(), BM_PngWhole, which, true,
                                 PngInflate::kAuto);
    if (platform::codec::PngHasIsal())
      benchmark::RegisterBenchmark(("png_whole_over_isal/" + n).c_str(), BM_PngWhole, which, true,
                                   PngInflate::kIsal);
    benchmark::RegisterBenchmark(("png_whole_over_libdeflate/" + n).c_str(), BM_PngWhole, which,
                                 true, PngInflate::kAtEnd);
    benchmark::RegisterBenchmark(("png_whole_premultiplied/" + n).c_str(), BM_PngWhole, which,
                                 false, PngInflate::kAuto);
    benchmark::RegisterBenchmark(("png_whole_reusing_body/" + n).c_str(), BM_PngReusingBody, which);
    if (which < 2) {
      benchmark::RegisterBenchmark(("png_colour_untagged/" + n).c_str(), BM_PngColour, which,
                                   false);
      benchmark::RegisterBenchmark(("png_colour_display_p3/" + n).c_str(), BM_PngColour, which,
                                   true);
    }
    if (platform::codec::PngHasIsal())
      benchmark::RegisterBenchmark(("png_stream_isal/" + n).c_str(), BM_PngStream, which,
                                   PngInflate::kIsal);
    benchmark::RegisterBenchmark(("png_stream_zlib/" + n).c_str(), BM_PngStream, which,
                                 PngInflate::kStream);
    benchmark::RegisterBenchmark(("png_stream_kept_libdeflate/" + n).c_str(), BM_PngStream, which,
                                 PngInflate::kAtEnd);
    benchmark::RegisterBenchmark(("qt_imagereader/" + n).c_str(), BM_QtImageReader, which);
    benchmark::RegisterBenchmark(("inflate_zlib/" + n).c_str(), BM_InflateZlib, which);
    benchmark::RegisterBenchmark(("inflate_libdeflate/" + n).c_str(), BM_InflateLibdeflate, which);
#if defined(IMAGEVCL_BENCH_ISAL)
    benchmark::RegisterBenchmark(("inflate_isal/" + n).c_str(), BM_InflateIsal, which);
#endif
  }
  const char* filters[] = {"", "sub", "up", "average", "paeth"};
  for (VectorLevel level :
       {VectorLevel::kPlain, VectorLevel::kSse2, VectorLevel::kSsse3, VectorLevel::kAvx2})
    for (int bpp : {3, 4})
      for (int f = 1; f <= 4; ++f)
        benchmark::RegisterBenchmark((std::string("unfilter_") + filters[f] + "/bpp" +
                                      std::to_string(bpp) + "/" + VectorLevelName(level))
                                         .c_str(),
                                     BM_Unfilter, level, bpp, f);
  return true;
}();

const bool kEnvironment = bench::SetEnvironment(&bench::MakeQtApplication);

}  // namespace
