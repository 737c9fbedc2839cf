#include "elements/zvFormatStr.h"

namespace {
// Marker bytes inside ResultText while it is built.
constexpr char kPercent = '\0';     // stands for a literal "%%"
constexpr char kValueStart = '\1';  // stands before each value put in
}  // namespace

void TZVFormatStr::SetArgCount(int32_t count) {
  Arg.resize(count > 0 ? static_cast<size_t>(count) : 0);
  argCount_ = count;
}

bool TZVFormatStr::PlaceholderEnds(int position) {
  const size_t after = static_cast<size_t>(position - 1) + Pattern.size();
  return after >= ResultText.size() || ResultText[after] < '0' || ResultText[after] > '9';
}

void TZVFormatStr::doString(TData& data, uint16_t index) {
  ResultText = Mask;
  ReplaceAll(ResultText, "%%", std::string_view(&kPercent, 1));
  // Bounded by the inputs that exist too: Arg is public and may have been resized.
  for (int32_t i = 1; i <= argCount_ && static_cast<size_t>(i) <= Arg.size(); ++i) {
    Pattern = "%";
    Pattern += std::to_string(i);
    TText value = kValueStart + ReadString(data, Arg[static_cast<size_t>(i - 1)], TText());
    ReplaceAll(ResultText, Pattern, value, TPosFilter::Bind<&TZVFormatStr::PlaceholderEnds>(this));
  }
  ReplaceAll(ResultText, std::string_view(&kValueStart, 1), "");
  ReplaceAll(ResultText, std::string_view(&kPercent, 1), "%");
  if (index != 2) DataSetForward(data, &onString, ResultText);
}
