#pragma once
// Inside the platform layer only: the whole picture behind a reduced first decode,
// decoded on a thread of its own while the reduced one is shown. It keeps the body
// until the decode has read it, and when it goes it gives the decode up and waits for
// its thread, so nothing outlives the picture it belongs to.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/codec/Decoder.h"

namespace platform {

class WholeDecode {
 public:
  WholeDecode(const codec::FormatDecoder& unit, std::string body, codec::DecodeOptions options);
  ~WholeDecode();
  WholeDecode(const WholeDecode&) = delete;
  WholeDecode& operator=(const WholeDecode&) = delete;

  // Starts the decode; `done` runs on its thread once the picture (or the failure) is in.
  void Start(std::function<void()> done);
  // Waits for the decode: the whole picture, or nothing when it failed. Once.
  std::optional<codec::Picture> Take();

 private:
  void Run(std::function<void()> done);

  const codec::FormatDecoder& unit_;
  std::string body_;
  codec::DecodeOptions options_;
  std::atomic<bool> cancelled_{false};
  std::optional<codec::Picture> picture_;
  std::thread thread_;
};

}  // namespace platform
