#pragma once
// A format unit kept in a module of its own (its library is large and slow to load):
// the module is loaded by the first body that needs decoding. Only Decode reaches the
// module's unit, and OpenFrames and WatchArrival: the units kept in modules decode whole bodies
// (their rows in the table say they do not stream).

#include "platform/codec/Decoder.h"
#include "platform/module/LazyModule.h"

namespace platform::codec {

// The entry point each format module defines: the unit, with its pictures allocated
// from `memory` from now on, the loading program's PixelBuffer memory (the module has
// a PixelBuffer of its own), so that a picture made in the module is one the program
// can treat as its own (the decoder program hands it on as it lies).
extern "C" using FormatUnitEntry = const FormatDecoder * (const PixelBuffer::Memory* memory);
inline constexpr char kFormatUnitEntry[] = "imagevcl_format_unit";

class LazyFormat final : public FormatDecoder {
 public:
  // `module`: the module's name ("heif" for libimagevcl-heif.so), whose entry point
  // imagevcl_format_unit gives the unit itself; `pictures`: what it opens, for the
  // message when it cannot be loaded ("AVIF and HEIC pictures").
  explicit LazyFormat(const char* module, const char* pictures = nullptr)
      : module_(module, kFormatUnitEntry,
                (pictures != nullptr ? std::string(pictures) : std::string(module) + " pictures") +
                    " cannot be opened") {}

  // Nothing when the module cannot be loaded, as for a body that does not decode.
  std::optional<Picture> Decode(std::span<const uint8_t> body,
                                const DecodeOptions& options) const override;
  std::unique_ptr<FrameSource> OpenFrames(std::string body,
                                          const DecodeOptions& options) const override;
  std::unique_ptr<StreamDecoder> WatchArrival(const DecodeOptions& options) const override;

 private:
  mutable LazyModule module_;
};

}  // namespace platform::codec
