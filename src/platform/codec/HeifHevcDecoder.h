#pragma once
// The HEVC decoder libheif decodes HEIC images with: ours on libde265, which, unlike
// the one libheif brings, decodes a large picture on worker threads (libde265 splits
// a wavefront or tiled stream between them). A small picture, such as one of a grid's
// tiles that libheif decodes several at once on threads of its own, is decoded on the
// calling thread. The planes come out as libheif's own decoder gives them: YCbCr (or
// monochrome, for an alpha plane) at the stream's bit depth, cropped to its window.

namespace platform::codec {

// Registers the decoder with libheif, above libheif's own, for every context made from
// then on; once a process, after heif_init.
void UseThreadedHevcDecoder();

}  // namespace platform::codec
