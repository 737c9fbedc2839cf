#include <charconv>
#include <cmath>
#include <cstdlib>

#include "runtime/Share.h"

const TData EmptyData;

void DataSetNull(TData& d) {
  d.Kind = KindNone;
  d.ForwardLink = nullptr;
  d.Next = nullptr;
}

void DataSetInt(TData& d, int32_t value) {
  d.Kind = KindInt;
  d.IntValue = value;
  d.ForwardLink = nullptr;
  d.Next = nullptr;
}

void DataSetStr(TData& d, const TText& value) {
  d.Kind = KindStr;
  d.StrValue = value;
  d.ForwardLink = nullptr;
  d.Next = nullptr;
}

void DataSetForward(TData& d, const TEventLink* link, const TText& value) {
  d.Kind = KindStr | ForwardFlag;
  d.StrValue = value;
  d.Next = nullptr;
  d.ForwardLink = link;
}

TTextChain::TTextChain(const std::vector<TText>& texts)
    : records_(texts.empty() ? 1 : texts.size()) {
  for (size_t i = 0; i < texts.size(); ++i) DataSetStr(records_[i], texts[i]);
  for (size_t i = 1; i < texts.size(); ++i) records_[i - 1].Next = &records_[i];
}

std::vector<TText> DataChainToStrings(const TData& data) {
  std::vector<TText> texts;
  for (const TData* d = &data; d != nullptr; d = d->Next)
    if (d->Kind != KindNone) texts.push_back(DataToString(*d));
  return texts;
}

namespace {

// 15 significant digits, ties to even, positional notation, '.' whatever the locale.
TText RealToString(double v) {
  if (v == 0) return "0";
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buf[64];
  // d.dddddddddddddde[+-]x: to_chars rounds the exact binary value correctly.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
  *r.ptr = 0;
  char digits[15];
  digits[0] = buf[0];
  for (int i = 0; i < 14; ++i) digits[i + 1] = buf[i + 2];
  const int e = std::atoi(buf + 17) + 1;  // value = 0.d1d2...d15 x 10^e

  TText out;
  if (v < 0) out += '-';
  if (e >= 15) {
    out.append(digits, 15);
    out.append(static_cast<size_t>(e - 15), '0');
    return out;
  }
  if (e >= 1) {
    out.append(digits, static_cast<size_t>(e));
    out += '.';
    out.append(digits + e, static_cast<size_t>(15 - e));
  } else {
    out += "0.";
    out.append(static_cast<size_t>(-e), '0');
    out.append(digits, 15);
  }
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

int32_t TextToInteger(const TText& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  uint32_t acc = 0;  // wraps on overflow, as 32-bit arithmetic does
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    acc = acc * 10u + static_cast<uint32_t>(s[i] - '0');
  if (negative) acc = 0u - acc;
  return static_cast<int32_t>(acc);
}

int32_t RealToInteger(double v) {
  const double r = std::nearbyint(v);  // default rounding: ties to even
  // Beyond the 64-bit range (and for NaN) there is no integer to take the low bits of.
  if (!(r >= -0x1p63 && r < 0x1p63)) return 0;
  return static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(r))));
}

}  // namespace

TText DataToString(const TData& d) {
  switch (d.Kind) {
    case KindInt:
      return std::to_string(d.IntValue);
    case KindStr:
      return d.StrValue;
    case KindReal:
      return RealToString(d.RealValue);
    default:
      return TText();
  }
}

int32_t DataToInteger(const TData& d) {
  switch (d.Kind) {
    case KindInt:
      return d.IntValue;
    case KindStr:
      return TextToInteger(d.StrValue);
    case KindReal:
      return RealToInteger(d.RealValue);
    default:
      return 0;
  }
}
