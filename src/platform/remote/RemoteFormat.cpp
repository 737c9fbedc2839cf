#include "platform/remote/RemoteFormat.h"

#include <list>
#include <mutex>

#include "platform/codec/Formats.h"
#include "platform/remote/DecoderPool.h"
#include "platform/remote/MemoryFile.h"
#include "platform/remote/RemoteFrames.h"

namespace platform::remote {

std::optional<codec::Picture> RemoteFormat::Decode(std::span<const uint8_t> body,
                                                   const codec::DecodeOptions& options) const {
  if (body.empty() || options.maxPixelBytes <= 0 || options.Cancelled()) return std::nullopt;
  try {
    const process::UniqueFd sealed = SealedCopy(body);
    if (!sealed.Valid()) return std::nullopt;
    DecoderPool& pool = DecoderPool::Instance();
    // Twice at most: an idle decoder may have ended since its last answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::unique_ptr<DecoderProcess> process = pool.Take();
      if (!process) return std::nullopt;
      DecoderProcess::Result result = process->Decode(unit_, sealed.Get(), body.size(), options);
      if (result.outcome == DecoderProcess::Outcome::kUnsent) continue;
      if (result.outcome == DecoderProcess::Outcome::kAnswered) pool.Give(std::move(process));
      return std::move(result.picture);
    }
  } catch (...) {
    // Out of memory on the way: a picture that did not decode.
  }
  return std::nullopt;
}

std::unique_ptr<codec::FrameSource> RemoteFormat::OpenFrames(
    std::string body, const codec::DecodeOptions& options) const {
  if (unit_ != codec::DecoderUnit::kAvif && unit_ != codec::DecoderUnit::kJxl &&
      unit_ != codec::DecoderUnit::kHeif)
    return nullptr;
  try {
    return RemoteFrames::Open(unit_, {reinterpret_cast<const uint8_t*>(body.data()), body.size()},
                              options);
  } catch (...) {
    return nullptr;  // out of memory on the way: no frames to play
  }
}

void RemoteFormat::RegisterDecoderUnits() {
  static std::once_flag once;
  std::call_once(once, [] {
    // One unit a DecoderUnit, each as long as the process.
    static std::list<RemoteFormat> units;
    for (const codec::FormatRow& row : codec::FormatRows()) {
      if (row.unit == codec::DecoderUnit::kPng || row.unit == codec::DecoderUnit::kJpeg ||
          row.unit == codec::DecoderUnit::kWebp || row.unit == codec::DecoderUnit::kTga)
        continue;
      bool known = false;
      for (const RemoteFormat& unit : units) known = known || unit.unit_ == row.unit;
      if (known) continue;
      codec::ReplaceUnit(row.unit, units.emplace_back(row.unit));
    }
  });
}

void EndDecoderProcesses() {
  DecoderPool::Instance().EndIdle();
}

}  // namespace platform::remote
