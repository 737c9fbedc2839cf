#include "PngSeeds.h"

#include <lcms2.h>

#include <random>

#include "ApngWriter.h"
#include "PngWriter.h"

namespace codec_test {

namespace {

struct Kind {
  uint8_t type, depth;
};

constexpr Kind kKinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

PngRecipe Small(Kind k, bool interlaced, uint32_t seed) {
  PngRecipe r;
  r.width = 3 + seed % 9;
  r.height = 2 + seed % 7;
  r.colourType = k.type;
  r.depth = k.depth;
  r.interlaced = interlaced;
  r.idatSize = seed % 3 == 0 ? 0 : 16 + seed % 40;
  int paletteSize = 0;
  if (k.type == 3) {
    paletteSize = std::min(1 << k.depth, 5);
    for (int i = 0; i < paletteSize * 3; ++i) r.palette.push_back(static_cast<uint8_t>(i * 37));
  }
  FillRandom(r, seed, paletteSize);
  return r;
}

std::vector<uint8_t> Saved(cmsHPROFILE p) {
  cmsUInt32Number size = 0;
  std::vector<uint8_t> bytes;
  if (p != nullptr && cmsSaveProfileToMem(p, nullptr, &size)) {
    bytes.resize(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
  }
  if (p != nullptr) cmsCloseProfile(p);
  return bytes;
}

// Profiles for the colour seeds: a wide-gamut RGB one and a grey one.
std::vector<uint8_t> WideProfile() {
  const cmsCIExyY white = {0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE p = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  std::vector<uint8_t> bytes = Saved(cmsCreateRGBProfile(&white, &p, curves));
  cmsFreeToneCurve(curve);
  return bytes;
}

std::vector<uint8_t> GreyProfile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  std::vector<uint8_t> bytes = Saved(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return bytes;
}

// Pictures that describe their colours, so the fuzzer feeds profiles and the other
// colour chunks, good and bad.
void AddColourSeeds(std::vector<PngSeed>& seeds) {
  const std::vector<uint8_t> wide = WideProfile();
  auto add = [&](const std::string& name, Kind k, std::vector<PngChunk> colour, bool valid) {
    PngRecipe r = Small(k, false, static_cast<uint32_t>(seeds.size()));
    r.colour = std::move(colour);
    seeds.push_back({"colour_" + name, WritePng(r), valid});
  };
  add("iccp_rgb8", {2, 8}, {IccpChunk(wide)}, false);
  add("iccp_rgba16", {6, 16}, {IccpChunk(wide)}, false);
  add("iccp_palette", {3, 4}, {IccpChunk(wide)}, false);
  add("iccp_grey", {0, 8}, {IccpChunk(GreyProfile())}, false);
  add("iccp_grey_alpha16", {4, 16}, {IccpChunk(GreyProfile())}, false);
  add("iccp_cut", {2, 8}, {IccpChunk(std::vector<uint8_t>(wide.begin(), wide.begin() + 200))},
      false);
  add("cicp_p3", {2, 16}, {CicpChunk(12, 13)}, false);
  add("cicp_pq", {6, 8}, {CicpChunk(9, 16)}, false);
  add("srgb", {2, 8}, {SrgbChunk()}, true);
  add("gama_chrm", {2, 8},
      {GamaChunk(45455), ChrmChunk({31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000})},
      false);
  add("gama_linear", {0, 16}, {GamaChunk(100000)}, false);
  std::vector<uint8_t> zeros(size_t{20} << 20, 0);
  add("iccp_bomb", {2, 8}, {IccpChunkWithStream(ZlibCompress(zeros, 9))}, false);
}

}  // namespace

std::vector<PngSeed> PngSeeds() {
  std::vector<PngSeed> seeds;
  uint32_t n = 0;
  for (const Kind k : kKinds)
    for (const bool interlaced : {false, true}) {
      PngRecipe r = Small(k, interlaced, ++n);
      const std::string name = "type" + std::to_string(k.type) + "_depth" +
                               std::to_string(k.depth) + (interlaced ? "_adam7" : "");
      seeds.push_back({name, WritePng(r), true});
      if (k.type == 0 || k.type == 2) {
        r.transparency.clear();
        for (int c = 0; c < Channels(k.type); ++c)
          r.transparency.insert(r.transparency.end(), {0, static_cast<uint8_t>(r.samples[c])});
        seeds.push_back({name + "_trns", WritePng(r), true});
      } else if (k.type == 3) {
        r.transparency = {0, 128, 255};
        seeds.push_back({name + "_trns", WritePng(r), true});
      }
    }
  PngRecipe base = Small({6, 8}, false, 7);
  const std::vector<uint8_t> good = WritePng(base);
  for (size_t cut :
       {size_t{8}, size_t{20}, size_t{40}, good.size() / 2, good.size() - 13, good.size() - 1})
    seeds.push_back({"cut_at_" + std::to_string(cut),
                     std::vector<uint8_t>(good.begin(), good.begin() + cut), false});
  for (const std::string type : {"IHDR", "IDAT", "IEND"}) {
    auto chunks = Chunks(base);
    for (auto& c : chunks)
      if (c.type == type) c.damagedCrc = true;
    seeds.push_back({"bad_crc_" + type, Assemble(chunks), false});
  }
  auto huge = Chunks(base);
  huge[0].data = HeaderData(0x7FFFFFFFu, 0x7FFFFFFFu, 8, 6, false);
  seeds.push_back({"huge_sides", Assemble(huge), false});
  huge[0].data = HeaderData(60000, 60000, 16, 6, true);
  seeds.push_back({"above_the_limit", Assemble(huge), false});
  std::vector<uint8_t> bomb = FilteredImageData(base);
  bomb.resize(bomb.size() + (size_t{8} << 20), 0);
  seeds.push_back({"zip_bomb", Assemble(ChunksWithStream(base, ZlibCompress(bomb, 9))), false});
  for (int o : {3, 6, 8}) {
    PngRecipe t = base;
    t.exif = ExifWithOrientation(o, o == 6);
    seeds.push_back({"orientation" + std::to_string(o), WritePng(t), false});  // libpng ignores it
  }
  PngRecipe animated = base;
  animated.frames = 3;
  seeds.push_back({"animated", WritePng(animated), true});
  PngRecipe noEnd = base;
  noEnd.endChunk = false;
  seeds.push_back({"no_iend", WritePng(noEnd), false});
  PngRecipe outOfRange = Small({3, 4}, false, 3);
  outOfRange.samples.back() = 15;
  seeds.push_back({"palette_index_past_the_end", WritePng(outOfRange), true});
  AddColourSeeds(seeds);
  // An animation whose frames leave, clear, put back, replace and blend, one past the
  // canvas; its first frame is the picture.
  {
    std::vector<ApngFrame> frames = {
        SolidApngFrame(0, 0, 6, 4, 0xFFFF0000, 1), SolidApngFrame(1, 1, 3, 2, 0x8000FF00, 2, 1),
        SolidApngFrame(2, 0, 4, 4, 0x400000FF, 0, 1), SolidApngFrame(4, 3, 5, 5, 0xFFFFFFFF, 0, 0)};
    seeds.push_back({"apng", WriteApng(6, 4, frames, 3), true});
  }
  return seeds;
}

}  // namespace codec_test
