#include "platform/codec/png/PngScanlines.h"

#include <algorithm>
#include <cstring>

namespace platform::codec::png {

namespace {

bool PutsRowsStraight(const PngHeader& header, int orientation) {
  return !header.interlaced && (orientation < 2 || orientation > 8);
}

// Rows handed over for their colours at a time: fewer wake the threads too often.
constexpr int kRowsAHandover = 16;

}  // namespace

uint64_t PngScanlines::MemoryBytes(const PngHeader& header, int orientation) {
  const uint64_t row = kUnfilterLead + header.RowBytes(header.width) + kUnfilterSlack;
  const uint64_t words = PutsRowsStraight(header, orientation) ? 0 : uint64_t{header.width} * 4;
  return 2 * row + words;
}

PngScanlines::PngScanlines(const PngHeader& header, const PngRowConverter& converter,
                           PixelBuffer& target, int orientation, VectorLevel level,
                           const std::atomic<bool>* cancelled)
    : header_(header),
      converter_(converter),
      target_(target),
      placement_(target, static_cast<int>(header.width), static_cast<int>(header.height),
                 orientation),
      direct_(PutsRowsStraight(header, orientation)),
      kernels_(KernelsFor(header.FilterBpp(), level)),
      cancelled_(cancelled),
      turned_(orientation >= 2 && orientation <= 8) {
  const size_t span = kUnfilterLead + header_.RowBytes(header_.width) + kUnfilterSlack;
  buffers_.assign(2 * span, 0);
  cur_ = buffers_.data() + kUnfilterLead;
  prev_ = cur_ + span;
  if (!direct_) words_.resize(header_.width);
  if (direct_ && converter_.CanLeaveColours())
    colours_ = std::make_unique<RowConversionQueue>(
        [&converter](uint32_t* row, size_t width) { converter.ConvertColours(row, width); });
  StartPass();
}

PngScanlines::~PngScanlines() {
  HandOver();
}

void PngScanlines::HandOver() {
  if (left_ == 0) return;
  colours_->Add(target_.Row(static_cast<int>(leftFrom_)), target_.Stride(), left_,
                static_cast<size_t>(target_.Width()));
  if (direct_) final_.store(leftFrom_ + static_cast<uint32_t>(left_), std::memory_order_release);
  left_ = 0;
}

int PngScanlines::FinalRows() {
  if (!direct_) return 0;
  const uint32_t rows = final_.load(std::memory_order_acquire);
  // The rows counted were handed over before: wait for their colours.
  if (colours_) colours_->Finish();
  return static_cast<int>(rows);
}

void PngScanlines::StartPass() {
  for (++pass_; pass_ < PassCount(header_); ++pass_) {
    // The passes before this one are in.
    if (header_.interlaced && !turned_) passes_.store(pass_, std::memory_order_release);
    p_ = MakePass(header_, pass_);
    if (p_.width == 0) continue;
    rowBytes_ = header_.RowBytes(p_.width);
    std::memset(prev_, 0, rowBytes_ + kUnfilterSlack);
    row_ = 0;
    filled_ = 0;
    return;
  }
  if (header_.interlaced && !turned_) passes_.store(pass_, std::memory_order_release);
}

uint8_t* PngScanlines::Space(size_t* n) {
  if (Complete()) {
    *n = 0;
    return nullptr;
  }
  // The filter byte lands just before the row, in the lead, which is zeroed again
  // once it is read.
  *n = rowBytes_ + 1 - filled_;
  return cur_ - 1 + filled_;
}

bool PngScanlines::Commit(size_t n) {
  filled_ += n;
  if (filled_ < rowBytes_ + 1) return true;
  return FinishRow();
}

bool PngScanlines::Take(const uint8_t* bytes, size_t n) {
  while (n > 0 && !Complete()) {
    size_t room;
    uint8_t* to = Space(&room);
    const size_t k = std::min(room, n);
    std::memcpy(to, bytes, k);
    if (!Commit(k)) return false;
    bytes += k;
    n -= k;
  }
  return true;
}

bool PngScanlines::FinishRow() {
  if (Cancelled()) return false;
  const uint8_t filter = cur_[-1];
  cur_[-1] = 0;
  if (!UnfilterRow(filter, cur_, prev_, rowBytes_, kernels_)) return false;
  const uint32_t y = p_.y0 + row_ * p_.dy;
  if (colours_) {
    converter_.ConvertLeavingColours(cur_, target_.Row(static_cast<int>(y)), p_.width);
    if (left_ == 0) leftFrom_ = y;
    if (++left_ == kRowsAHandover || row_ + 1 == p_.height) HandOver();
  } else if (direct_) {
    converter_.Convert(cur_, target_.Row(static_cast<int>(y)), p_.width);
    final_.store(y + 1, std::memory_order_release);
  } else {
    converter_.Convert(cur_, words_.data(), p_.width);
    placement_.Put(static_cast<int>(y), static_cast<int>(p_.x0), static_cast<int>(p_.dx),
                   words_.data(), static_cast<int>(p_.width));
  }
  std::swap(cur_, prev_);
  filled_ = 0;
  if (++row_ == p_.height) StartPass();
  return true;
}

}  // namespace platform::codec::png
