#include "LibpngReference.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace codec_test {

namespace {

struct Source {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (n > s->bytes.size() - s->at) png_error(png, "read past the end");
  std::memcpy(out, s->bytes.data() + s->at, n);
  s->at += n;
}

void Quiet(png_structp, png_const_charp) {}

}  // namespace

std::optional<ReferenceImage> DecodeWithLibpng(std::span<const uint8_t> body) {
  Source source{body};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &Quiet);
  png_infop info = png_create_info_struct(png);
  ReferenceImage image;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> pixels;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &source, &ReadFromSource);
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{image.width} * 4) png_error(png, "not RGBA");
  pixels.resize(size_t{image.width} * image.height * 4);
  rows.resize(image.height);
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = pixels.data() + size_t{y} * image.width * 4;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  image.argb.resize(size_t{image.width} * image.height);
  for (size_t i = 0; i < image.argb.size(); ++i) {
    const uint8_t* p = pixels.data() + i * 4;
    image.argb[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  return image;
}

std::string FirstDifference(const platform::codec::PixelBuffer& decoded,
                            const ReferenceImage& reference, std::optional<uint32_t> background,
                            int tolerance) {
  char text[160];
  if (decoded.Width() != static_cast<int>(reference.width) ||
      decoded.Height() != static_cast<int>(reference.height)) {
    std::snprintf(text, sizeof text, "size %dx%d, reference %ux%u", decoded.Width(),
                  decoded.Height(), reference.width, reference.height);
    return text;
  }
  for (int y = 0; y < decoded.Height(); ++y)
    for (int x = 0; x < decoded.Width(); ++x) {
      uint32_t want = platform::codec::Premultiply(reference.argb[size_t(y) * reference.width + x]);
      if (background) platform::codec::ComposeOver(&want, 1, *background);
      const uint32_t got = decoded.Row(y)[x];
      for (int s = 0; s < 32; s += 8) {
        const int d = static_cast<int>((got >> s) & 0xFF) - static_cast<int>((want >> s) & 0xFF);
        if (std::abs(d) > tolerance) {
          std::snprintf(text, sizeof text, "pixel (%d, %d): %08x, reference %08x", x, y, got, want);
          return text;
        }
      }
    }
  return {};
}

}  // namespace codec_test
