#include "platform/core/WholeDecode.h"

#include <span>
#include <utility>

namespace platform {

WholeDecode::WholeDecode(const codec::FormatDecoder& unit, std::string body,
                         codec::DecodeOptions options)
    : unit_(unit), body_(std::move(body)), options_(options) {
  options_.shownWidth = options_.shownHeight = 0;
  options_.cancelled = &cancelled_;
}

void WholeDecode::Start(std::function<void()> done) {
  thread_ = std::thread(&WholeDecode::Run, this, std::move(done));
}

WholeDecode::~WholeDecode() {
  cancelled_ = true;
  if (thread_.joinable()) thread_.join();
}

void WholeDecode::Run(std::function<void()> done) {
  try {
    const std::span<uint8_t> body(reinterpret_cast<uint8_t*>(body_.data()), body_.size());
    std::optional<codec::Picture> picture = unit_.DecodeReusingBody(body, options_);
    if (picture && !picture->Reduced()) picture_ = std::move(picture);
  } catch (...) {
    // Out of memory: the whole picture did not decode.
  }
  std::string().swap(body_);
  if (done) done();
}

std::optional<codec::Picture> WholeDecode::Take() {
  if (thread_.joinable()) thread_.join();
  return std::exchange(picture_, std::nullopt);
}

}  // namespace platform
