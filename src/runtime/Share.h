#pragma once
// The element runtime: the value that travels along links, the links and their
// dispatch, and the small services the elements share. Knows nothing of windows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Delegate.h"

// Texts are length-counted byte strings; byte 0 may stand inside one.
using TText = std::string;

// ---------------------------------------------------------------- values

enum : uint8_t {
  KindNone = 0,
  KindInt = 1,
  KindStr = 2,
  KindReal = 7,
  KindFallback = 21,  // a data source with nothing to give: the reader falls back
  ForwardFlag = 0x80  // the receiver handed its result on; the dispatcher clears it
};

struct TEventLink;

struct TData {
  uint8_t Kind = KindNone;
  int32_t IntValue = 0;
  TText StrValue;
  double RealValue = 0.0;
  const TEventLink* ForwardLink = nullptr;  // not owned
  TData* Next = nullptr;                    // not owned: the next value of the event
};

void DataSetNull(TData& d);
void DataSetInt(TData& d, int32_t value);
void DataSetStr(TData& d, const TText& value);
void DataSetForward(TData& d, const TEventLink* link, const TText& value);
TText DataToString(const TData& d);
int32_t DataToInteger(const TData& d);

// The empty value: KindNone, empty text, no references. Nothing writes it; a reader
// outside of any event passes an empty local record of its own as the incoming value.
extern const TData EmptyData;

// Several texts along one event, each whole: one record a text, each record's Next the
// one after it. The chain owns its records; it must stand until the event is handled.
class TTextChain {
 public:
  explicit TTextChain(const std::vector<TText>& texts);
  TTextChain(const TTextChain&) = delete;
  TTextChain& operator=(const TTextChain&) = delete;
  // The record to fire: the first text's; KindNone alone when there are none.
  TData& First() { return records_.front(); }

 private:
  std::vector<TData> records_;
};

// The values an event carries, as texts: its record's own, then those along Next. A
// record with no value (KindNone) adds none.
std::vector<TText> DataChainToStrings(const TData& data);

// ---------------------------------------------------------------- links

// A receiving method: receiving element, the value, the link's index. A link holds
// it as the two halves of a bound member function (Delegate): the stub and the object.
using TReceivingMethod = Delegate<void(TData& data, uint16_t index)>;
using THandler = TReceivingMethod::Stub;

struct TEventLink {
  THandler Handler = nullptr;
  void* Receiver = nullptr;
  uint16_t Index = 0;

  // Only the upper bits of the code address count, so a zeroed link is unconnected.
  bool Connected() const { return (reinterpret_cast<uintptr_t>(Handler) >> 16) != 0; }
};

// MakeLink<&TZVHub::doEvent>(0, *hub)
template <auto Method, typename T>
TEventLink MakeLink(uint16_t index, T& receiver) {
  const TReceivingMethod method = TReceivingMethod::Bind<Method>(&receiver);
  return TEventLink{method.Code(), method.Object(), index};
}

using TDispatchRoutine = void (*)(const TEventLink& link, TData& data);
// The two process-wide slots: idle until StartDispatch, idle again after StopDispatch.
extern TDispatchRoutine EventDispatcher;
extern TDispatchRoutine DataReader;

void StartDispatch();
void StopDispatch();

inline void FireEvent(const TEventLink& link, TData& data) {
  EventDispatcher(link, data);
}
void FireEventData(const TEventLink& link, const TData& data);
inline void FireEventInt(const TEventLink& link, int32_t value) {
  TData t;
  t.Kind = KindInt;
  t.IntValue = value;
  EventDispatcher(link, t);
}
void FireEventStr(const TEventLink& link, const TText& value);
void FireEventNull(const TEventLink& link);

// defaultValue may be null.
TData ReadData(TData& incoming, const TEventLink& link, const TData* defaultValue);
TText ReadString(TData& incoming, const TEventLink& link, const TText& defaultText);
int32_t ReadInteger(const TEventLink& link);

// ---------------------------------------------------------------- utilities

using TInitProc = Delegate<void()>;
// An empty procedure is refused: the list only holds what can be called.
void AddInitProc(TInitProc proc);
void RunInitProcs();
extern bool InitDone;

// Shows text in a modal box captioned "String-Debug". The box itself is the
// platform's: it installs the function; tests put their own in its place.
void DebugMessage(const TText& text);
using TMessageBoxFunction = void (*)(const TText& text, const TText& caption);
extern TMessageBoxFunction DebugMessageBox;

// 1-based; 0 when not found.
int PosFrom(std::string_view sub, std::string_view text, int start);
using TPosFilter = Delegate<bool(int position)>;
void ReplaceAll(TText& text, std::string_view sub, std::string_view replacement,
                TPosFilter filter = {});

// The type-100 resource of the program by name (letter case ignored), up to its
// first zero byte; empty when there is none.
std::string_view LoadTextResource(std::string_view name);

struct TFontRec {
  TText Name;
  uint8_t Size = 0;
  uint8_t Style = 0;  // bit 0 bold, 1 italic, 2 underline, 3 strike-out
  uint32_t Color = 0;
  uint8_t Charset = 0;
};
TFontRec MakeFontRec(const TText& name, uint8_t size, uint8_t style, uint32_t color,
                     uint8_t charset);
