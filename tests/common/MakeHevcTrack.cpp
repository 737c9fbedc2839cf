// make_hevc_track DIR WIDTH HEIGHT RRGGBB...: the frames of one colour each coded by x265
// as one stream, with B-frames, so that samples come in another order than they are
// shown: DIR/hvcC, the payload of a decoder configuration box with the stream's
// parameter sets, and DIR/sample0, DIR/sample1 ... in decoding order, each its NAL units
// after their 4-byte lengths. The YCbCr samples are BT.601's at full range.
#include <x265.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A NAL unit's payload without its start code.
Bytes Payload(const x265_nal& nal) {
  size_t skip = 0;
  while (skip < nal.sizeBytes && nal.payload[skip] == 0) ++skip;
  if (skip < nal.sizeBytes && nal.payload[skip] == 1) ++skip;
  return Bytes(nal.payload + skip, nal.payload + nal.sizeBytes);
}

uint8_t Clamp(double v) {
  return static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, v))));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: make_hevc_track DIR WIDTH HEIGHT RRGGBB...\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  x265_param* param = x265_param_alloc();
  x265_param_default_preset(param, "ultrafast", nullptr);
  param->sourceWidth = width, param->sourceHeight = height;
  param->fpsNum = 10, param->fpsDenom = 1;
  param->internalCsp = X265_CSP_I420;
  param->bframes = 2, param->bBPyramid = 0, param->keyframeMax = 250;
  param->bRepeatHeaders = 0, param->bAnnexB = 1, param->logLevel = X265_LOG_ERROR;
  param->rc.rateControlMode = X265_RC_CQP, param->rc.qp = 4;
  x265_encoder* encoder = x265_encoder_open(param);
  if (encoder == nullptr) return 1;
  x265_nal* nals = nullptr;
  uint32_t count = 0;
  if (x265_encoder_headers(encoder, &nals, &count) < 0) return 1;
  // hvcC: version 1, the rest of the general fields zero but for 4-byte lengths, then
  // one array for each parameter set's type.
  Bytes hvcc(23, 0);
  hvcc[0] = 1, hvcc[21] = 0x0F, hvcc[22] = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Bytes nal = Payload(nals[i]);
    hvcc.push_back(static_cast<uint8_t>(0x80 | nals[i].type));
    hvcc.insert(hvcc.end(),
                {0, 1, static_cast<uint8_t>(nal.size() >> 8), static_cast<uint8_t>(nal.size())});
    hvcc.insert(hvcc.end(), nal.begin(), nal.end());
    ++hvcc[22];
  }
  Put(dir + "/hvcC", hvcc);
  int sample = 0;
  auto take = [&](uint32_t n) {
    if (n == 0) return;
    Bytes out;
    for (uint32_t i = 0; i < n; ++i) {
      const Bytes nal = Payload(nals[i]);
      const uint32_t size = static_cast<uint32_t>(nal.size());
      out.insert(out.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                             static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
      out.insert(out.end(), nal.begin(), nal.end());
    }
    Put(dir + "/sample" + std::to_string(sample++), out);
  };
  const size_t lumaSize = static_cast<size_t>(width) * height;
  const size_t chromaSize = static_cast<size_t>(width / 2) * (height / 2);
  for (int f = 4; f < argc; ++f) {
    const unsigned long rgb = std::strtoul(argv[f], nullptr, 16);
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    std::vector<uint8_t> planes[3] = {
        std::vector<uint8_t>(lumaSize, Clamp(y)),
        std::vector<uint8_t>(chromaSize, Clamp((b - y) / 1.772 + 128)),
        std::vector<uint8_t>(chromaSize, Clamp((r - y) / 1.402 + 128))};
    x265_picture picture;
    x265_picture_init(param, &picture);
    for (int c = 0; c < 3; ++c) {
      picture.planes[c] = planes[c].data();
      picture.stride[c] = c == 0 ? width : width / 2;
    }
    picture.pts = f - 4;
    if (x265_encoder_encode(encoder, &nals, &count, &picture, nullptr) < 0) return 1;
    take(count);
  }
  for (;;) {
    const int got = x265_encoder_encode(encoder, &nals, &count, nullptr, nullptr);
    if (got < 0) return 1;
    if (got == 0) break;
    take(count);
  }
  x265_encoder_close(encoder);
  x265_param_free(param);
  x265_cleanup();
  return 0;
}
