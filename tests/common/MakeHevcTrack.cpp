// make_hevc_track DIR WIDTH HEIGHT [--bt709-limited] RRGGBB...: the frames of one colour
// each (or RRGGBB/RRGGBB: one on the left half, another on the right) coded by x265 as one stream,
// with B-frames, so that samples come in another order than they are shown: DIR/hvcC, the payload
// of a decoder configuration box with the stream's parameter sets, and DIR/sample0, DIR/sample1 ...
// in decoding order, each its NAL units after their 4-byte lengths, with DIR/shown, each sample's
// place in the order the frames are shown (a number a line). The YCbCr samples are BT.601's at full
// range, or BT.709's at limited (studio) range.
#include <x265.h>

#include <algorithm>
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
    std::fputs("usage: make_hevc_track DIR WIDTH HEIGHT [--bt709-limited] RRGGBB...\n", stderr);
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
  std::ofstream shown(dir + "/shown");
  x265_picture coded;
  x265_picture_init(param, &coded);
  auto take = [&](uint32_t n) {
    if (n == 0) return;
    shown << coded.pts << '\n';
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
  int first = 4;
  const bool studio = std::string(argv[4]) == "--bt709-limited";
  if (studio) ++first;
  const double kr = studio ? 0.2126 : 0.299, kb = studio ? 0.0722 : 0.114;
  const size_t lumaSize = static_cast<size_t>(width) * height;
  const size_t chromaSize = static_cast<size_t>(width / 2) * (height / 2);
  // A colour's Y, Cb and Cr.
  auto ycbcr = [&](unsigned long rgb, uint8_t out[3]) {
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    double luma = y, cb = (b - y) / (2 * (1 - kb)), cr = (r - y) / (2 * (1 - kr));
    if (studio) luma = 16 + y * 219 / 255, cb *= 224.0 / 255, cr *= 224.0 / 255;
    out[0] = Clamp(luma), out[1] = Clamp(cb + 128), out[2] = Clamp(cr + 128);
  };
  for (int f = first; f < argc; ++f) {
    // RRGGBB, or RRGGBB/RRGGBB for a frame of one colour on the left, another on the right.
    char* rest = nullptr;
    uint8_t left[3], right[3];
    ycbcr(std::strtoul(argv[f], &rest, 16), left);
    ycbcr(*rest == '/' ? std::strtoul(rest + 1, nullptr, 16) : 0, right);
    if (*rest != '/') std::copy(left, left + 3, right);
    std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(lumaSize),
                                      std::vector<uint8_t>(chromaSize),
                                      std::vector<uint8_t>(chromaSize)};
    for (int c = 0; c < 3; ++c) {
      const int across = c == 0 ? width : width / 2;
      for (size_t i = 0; i < planes[c].size(); ++i)
        planes[c][i] = static_cast<int>(i % across) < across / 2 ? left[c] : right[c];
    }
    x265_picture picture;
    x265_picture_init(param, &picture);
    for (int c = 0; c < 3; ++c) {
      picture.planes[c] = planes[c].data();
      picture.stride[c] = c == 0 ? width : width / 2;
    }
    picture.pts = f - first;
    if (x265_encoder_encode(encoder, &nals, &count, &picture, &coded) < 0) return 1;
    take(count);
  }
  for (;;) {
    const int got = x265_encoder_encode(encoder, &nals, &count, nullptr, &coded);
    if (got < 0) return 1;
    if (got == 0) break;
    take(count);
  }
  x265_encoder_close(encoder);
  x265_param_free(param);
  x265_cleanup();
  return 0;
}
