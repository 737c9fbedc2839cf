#pragma once
// Small files that ask a decoder for far more memory than their size, or than their
// pixels: each written here byte by byte (what a header alone shows, or a body whose
// data repeats), so tests and the memory benchmark make them in no time and with
// no encoder. `side` is the picture's side in pixels.

#include <cstdint>
#include <vector>

namespace codec_test {

using HostileBytes = std::vector<uint8_t>;

// A PNG of `width` x 1 RGBA pixels of 16 bits a sample: IHDR, the start of a zlib
// stream, IEND. At 2^28 it has 1 GiB of pixels and scanlines of 2 GiB each.
HostileBytes WidePng16(uint32_t width, bool interlaced);

// A progressive JPEG of three components sampled 1x1, `scans` DC scans that end at once
// (each decoded over the whole picture), no entropy data: libjpeg keeps a coefficient
// buffer of side^2 x 3 x 2 bytes for it.
HostileBytes ProgressiveJpeg(uint16_t side, int scans);

// A lossless WebP (VP8L) of one colour whose five prefix codes have one symbol each:
// every pixel costs no bits, so the whole file is a few bytes. Sides up to 16384.
HostileBytes LosslessWebp(uint32_t side);

// An animated WebP: a `side`-square canvas (up to 2^24) and one frame, the `frame`
// given (the chunks of a small WebP's frame: VP8 or VP8L, with ALPH before VP8).
HostileBytes AnimatedWebp(uint32_t side, const std::vector<uint8_t>& frameChunks);
// The chunks after "WEBP" in a still WebP file (VP8X dropped): what AnimatedWebp takes.
std::vector<uint8_t> WebpFrameChunks(const std::vector<uint8_t>& webp);

// A GIF whose screen and one frame are `side` square (at most 65535), the frame to be
// restored after it is shown (Qt keeps a copy of what it covers), one LZW code of data.
HostileBytes Gif(uint16_t side);

// A tiled TIFF, 8-bit RGB, of `side` x `side` pixels: every tile's offset names the
// same deflate-compressed tile of zeros.
HostileBytes TiledTiff(uint32_t side, uint32_t tile = 512);

// A JPEG XL picture of `side` x `side` (RGB, with alpha when asked) whose one frame is
// an 8 x 8 crop at its corner: a few dozen bytes, made by libjxl's encoder. Empty when
// the encoder fails.
HostileBytes CroppedJxl(uint32_t side, bool alpha);

}  // namespace codec_test
