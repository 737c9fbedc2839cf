#pragma once
// Builds a text from Mask by putting values into the placeholders %1..%N and hands
// it on to onString. Values come from the data inputs Arg1..ArgN, or, where an input
// is not connected, from the values that came with the event.

#include <vector>

#include "runtime/Share.h"

class TZVFormatStr {
 public:
  // Settings, written by the scheme: the count first, then the mask.
  void SetArgCount(int32_t count);
  int32_t ArgCount() const { return argCount_; }
  TText Mask;

  // Pins.
  std::vector<TEventLink> Arg;  // Arg[i - 1] feeds %i
  TEventLink onString;
  // Builds the text; reached with index 2 it keeps the text and hands nothing on.
  void doString(TData& data, uint16_t index);

  // State: the last text built and the placeholder of the current pass.
  TText ResultText;
  TText Pattern;

 private:
  bool PlaceholderEnds(int position);
  int32_t argCount_ = 0;
};
