#pragma once
// A format unit that decodes in the decoder program (imagevcl-decoder), where a decode
// can be ended at any moment by killing the process: the libraries behind the units
// kept there (Qt's readers, libheif, libjxl) have no cheap way to stop one, and a
// crash or a runaway allocation in one ends that process, not the viewer.
//
// The body goes over in a sealed memory file, the pixels come back in one, mapped here
// as the picture's own memory. While the answer is awaited the load's cancel flag is
// looked at every few milliseconds; once it reads true the decoder is killed and the
// decode gives nothing, as it does when the decoder dies on its own. The next decode
// starts another decoder.

#include "platform/codec/Decoder.h"
#include "platform/codec/FormatTable.h"

namespace platform::remote {

class RemoteFormat final : public codec::FormatDecoder {
 public:
  // Decodes as `unit` does, over there.
  explicit RemoteFormat(codec::DecoderUnit unit) : unit_(unit) {}

  std::optional<codec::Picture> Decode(std::span<const uint8_t> body,
                                       const codec::DecodeOptions& options) const override;
  // The frames of an AVIF or HEIF sequence or an animated JPEG XL, decoded over there as
  // come due (RemoteFrames.h); null for the other units, whose frames are pages.
  std::unique_ptr<codec::FrameSource> OpenFrames(
      std::string body, const codec::DecodeOptions& options) const override;

  // Every unit the table names but PNG's (which streams in this process, as the body
  // arrives), JPEG's and WebP's (which stop by themselves once their load is given up)
  // and TGA's (ours, which stops the same way) is put in the registry as a RemoteFormat,
  // in place of the unit there. On the first call; later calls do nothing.
  static void RegisterDecoderUnits();

 private:
  const codec::DecoderUnit unit_;
};

// Ends the decoder process kept between decodes; the next decode starts another.
void EndDecoderProcesses();

}  // namespace platform::remote
