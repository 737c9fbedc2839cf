#include <vector>

#include "runtime/Resources.h"
#include "runtime/Share.h"

namespace {
std::vector<TInitProc>& InitList() {
  static std::vector<TInitProc> list;
  return list;
}
void NoMessageBox(const TText&, const TText&) {}
}  // namespace

bool InitDone = false;
TMessageBoxFunction DebugMessageBox = &NoMessageBox;

void AddInitProc(TInitProc proc) {
  if (!proc) return;
  InitList().push_back(proc);
}

void RunInitProcs() {
  auto& list = InitList();
  // The length is read anew each step: procedures added meanwhile run in this pass.
  for (size_t i = 0; i < list.size(); ++i) {
    TInitProc proc = list[i];
    proc();
  }
  list.clear();
  InitDone = true;
}

void DebugMessage(const TText& text) {
  DebugMessageBox(text, "String-Debug");
}

int PosFrom(std::string_view sub, std::string_view text, int start) {
  if (sub.empty() || start < 1) return 0;
  if (static_cast<size_t>(start - 1) > text.size()) return 0;
  const size_t at = text.find(sub, static_cast<size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void ReplaceAll(TText& text, std::string_view sub, std::string_view replacement,
                TPosFilter filter) {
  if (sub.empty()) return;
  // The arguments may point into text itself: keep copies that survive the edits.
  const TText what(sub);
  const TText with(replacement);
  const int n = static_cast<int>(with.size());
  int p = PosFrom(what, text, 1);
  while (p > 0) {
    if (!filter || filter(p)) {
      text.replace(static_cast<size_t>(p - 1), what.size(), with);
      p += n;  // the inserted text is never searched again
    } else {
      p += 1;  // a refused occurrence moves on by one byte: overlaps are still found
    }
    p = PosFrom(what, text, p);
  }
}

std::string_view LoadTextResource(std::string_view name) {
  const res::Entry* e = res::Find(res::Text, name);
  if (e == nullptr) return {};
  const char* bytes = reinterpret_cast<const char*>(e->Data);
  return std::string_view(bytes, std::char_traits<char>::length(bytes));
}

TFontRec MakeFontRec(const TText& name, uint8_t size, uint8_t style, uint32_t color,
                     uint8_t charset) {
  return TFontRec{name, size, style, color, charset};
}
