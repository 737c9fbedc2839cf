#include "runtime/Share.h"

namespace {

void IdleRoutine(const TEventLink&, TData&) {}

// Hands the record on along ForwardLink at constant call depth, so a chain of
// result-passing receivers never nests.
void DispatchEvent(const TEventLink& link, TData& data) {
  const TEventLink* current = &link;
  while (current != nullptr && current->Connected()) {
    current->Handler(current->Receiver, data, current->Index);
    if ((data.Kind & ForwardFlag) == 0) return;
    data.Kind = static_cast<uint8_t>(data.Kind - ForwardFlag);
    current = data.ForwardLink;
  }
}

void ReadLink(const TEventLink& link, TData& data) {
  if (link.Connected()) link.Handler(link.Receiver, data, link.Index);
}

// The chain moves on by one value, or the incoming record is used up.
void ConsumeIncoming(TData& incoming) {
  if (incoming.Next != nullptr) {
    TData next = *incoming.Next;
    incoming = std::move(next);
  } else {
    incoming.Kind = KindNone;
  }
}

}  // namespace

TDispatchRoutine EventDispatcher = &IdleRoutine;
TDispatchRoutine DataReader = &IdleRoutine;

void StartDispatch() {
  EventDispatcher = &DispatchEvent;
  DataReader = &ReadLink;
}

void StopDispatch() {
  EventDispatcher = &IdleRoutine;
  DataReader = &IdleRoutine;
}

void FireEventData(const TEventLink& link, const TData& data) {
  TData copy = data;
  EventDispatcher(link, copy);
}

void FireEventStr(const TEventLink& link, const TText& value) {
  TData t;
  DataSetStr(t, value);
  EventDispatcher(link, t);
}

void FireEventNull(const TEventLink& link) {
  TData t;
  DataSetNull(t);
  EventDispatcher(link, t);
}

TData ReadData(TData& incoming, const TEventLink& link, const TData* defaultValue) {
  if (link.Connected()) {
    TData result;
    DataSetNull(result);
    DataReader(link, result);
    result.Next = nullptr;
    if (result.Kind != KindFallback) return result;
  }
  if (defaultValue != nullptr && defaultValue->Kind != KindNone) return *defaultValue;
  TData result = incoming;
  result.Next = nullptr;
  if (incoming.Kind == KindNone) incoming.Next = nullptr;
  ConsumeIncoming(incoming);
  return result;
}

TText ReadString(TData& incoming, const TEventLink& link, const TText& defaultText) {
  if (link.Connected()) {
    TData t;
    DataReader(link, t);
    if (t.Kind != KindFallback) return DataToString(t);
  }
  if (!defaultText.empty()) return defaultText;
  if (incoming.Kind == KindNone) return TText();
  TText result = DataToString(incoming);
  ConsumeIncoming(incoming);
  return result;
}

int32_t ReadInteger(const TEventLink& link) {
  TData t;
  DataReader(link, t);
  return DataToInteger(t);
}
