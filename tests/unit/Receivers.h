#pragma once
// Small receiving elements for the link tests.

#include <vector>

#include "runtime/Share.h"

// Remembers every value and index it receives; can hand a text on or change its copy.
struct Recorder {
  struct Call {
    uint8_t kind;
    TText text;
    int32_t number;
    uint16_t index;
    std::vector<TText> chain;  // every value the event carried, as texts
  };
  std::vector<Call> calls;
  const TEventLink* forwardTo = nullptr;
  TText forwardText;
  bool scribble = false;

  void Receive(TData& d, uint16_t index) {
    calls.push_back({d.Kind, DataToString(d), DataToInteger(d), index, DataChainToStrings(d)});
    if (forwardTo) DataSetForward(d, forwardTo, forwardText);
    if (scribble) DataSetStr(d, "scribbled");
  }
};

// A value getter that answers with a fixed record.
struct Source {
  TData answer;
  int reads = 0;
  void Get(TData& d, uint16_t) {
    ++reads;
    if (answer.Kind != KindNone) d = answer;
  }
};

// Dispatch is process-wide: every test that fires starts it and stops it again.
struct LiveDispatch {
  LiveDispatch() { StartDispatch(); }
  ~LiveDispatch() { StopDispatch(); }
};
