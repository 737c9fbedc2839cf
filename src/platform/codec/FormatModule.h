#pragma once
// The entry point of a format module (LazyFormat.h): IMAGEVCL_FORMAT_MODULE(Unit) in the
// module's one source file defines imagevcl_format_unit, which hands the loading program
// the module's unit, of the class `Unit`, with its pictures allocated from the program's
// memory from then on.

#include <type_traits>

#include "platform/codec/LazyFormat.h"
#include "platform/codec/PixelBuffer.h"

#define IMAGEVCL_FORMAT_MODULE(Unit)                                                         \
  extern "C" __attribute__((visibility("default"))) const platform::codec::FormatDecoder*    \
  imagevcl_format_unit(const platform::codec::PixelBuffer::Memory* memory) {                 \
    if (memory != nullptr) platform::codec::PixelBuffer::UseMemory(*memory);                 \
    static const Unit unit;                                                                  \
    return &unit;                                                                            \
  }                                                                                          \
  /* The loader calls it as a FormatUnitEntry: a change there must not build here unseen. */ \
  static_assert(std::is_same_v<decltype(imagevcl_format_unit), platform::codec::FormatUnitEntry>)
