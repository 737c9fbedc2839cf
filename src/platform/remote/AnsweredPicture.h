#pragma once
// The viewer's side of a decoder's answer: the pixels in the memory file beside it,
// mapped here and taken as the picture's own memory, without a copy. The answer is
// checked against the file and the load's limit first: a decoder that lies about
// them gives no picture, never a read past the pixels it sent. When a large picture
// ends, its file is kept to go back to the decoder for the next (SparePixelFile.h).

#include <optional>

#include "platform/codec/Decoder.h"
#include "platform/process/UniqueFd.h"
#include "platform/remote/DecodeMessages.h"

namespace platform::remote {

// Nothing for an answer without a picture, or one whose sides, stride, block or file
// do not hold together (the file must be sealed against being cut and hold the block).
std::optional<codec::Picture> AnsweredPicture(const DecodeAnswer& answer, process::UniqueFd pixels,
                                              const codec::DecodeOptions& options);

// The same for pixels of these sides, stride and block (an animation's canvas).
std::optional<codec::PixelBuffer> AnsweredPixels(int64_t width, int64_t height, uint64_t stride,
                                                 uint64_t blockBytes, process::UniqueFd pixels,
                                                 const codec::DecodeOptions& options);

}  // namespace platform::remote
