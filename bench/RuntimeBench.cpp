// The cost of the element runtime's hot paths: an event through a link, one hop of
// the forward mechanism, a read through a data link, and a build of the info line.
#include <benchmark/benchmark.h>

#include "elements/zvFormatStr.h"
#include "runtime/Share.h"

namespace {

struct Sink {
  int32_t sum = 0;
  void Receive(TData& d, uint16_t) { sum += d.IntValue; }
};

struct Forwarder {
  const TEventLink* out;
  TText text;
  void Receive(TData& d, uint16_t) { DataSetForward(d, out, text); }
};

struct Value {
  int32_t v;
  void Get(TData& d, uint16_t) { DataSetInt(d, v); }
};

struct StrValue {
  TText s;
  void Get(TData& d, uint16_t) { DataSetStr(d, s); }
};

// The yardstick for the figures below: one call through a function pointer.
__attribute__((noinline)) void PlainTarget(Sink* s, int32_t v) {
  s->sum += v;
}
void plain_call(benchmark::State& state) {
  Sink sink;
  void (*volatile target)(Sink*, int32_t) = &PlainTarget;
  for (auto _ : state) target(&sink, 1);
  benchmark::DoNotOptimize(sink.sum);
}
BENCHMARK(plain_call);

void fire_event_int(benchmark::State& state) {
  StartDispatch();
  Sink sink;
  const TEventLink link = MakeLink<&Sink::Receive>(0, sink);
  for (auto _ : state) FireEventInt(link, 1);
  benchmark::DoNotOptimize(sink.sum);
  StopDispatch();
}
BENCHMARK(fire_event_int);

// FireEvent through a forwarding receiver into a sink, minus nothing: the figure is
// the two receivers plus one hop; compare it with fire_event_int.
void forward_hop(benchmark::State& state) {
  StartDispatch();
  Sink sink;
  const TEventLink toSink = MakeLink<&Sink::Receive>(0, sink);
  Forwarder fwd{&toSink, {}};
  const TEventLink link = MakeLink<&Forwarder::Receive>(0, fwd);
  TData d;
  for (auto _ : state) {
    DataSetInt(d, 1);
    FireEvent(link, d);
  }
  benchmark::DoNotOptimize(d.Kind);
  StopDispatch();
}
BENCHMARK(forward_hop);

void read_string(benchmark::State& state) {
  StartDispatch();
  StrValue src{"short text"};
  const TEventLink link = MakeLink<&StrValue::Get>(0, src);
  TData incoming;
  for (auto _ : state) benchmark::DoNotOptimize(ReadString(incoming, link, TText()));
  StopDispatch();
}
BENCHMARK(read_string);

void info_line_build(benchmark::State& state) {
  StartDispatch();
  Value w{6000}, h{4000}, c{1};
  TZVFormatStr fmt;
  fmt.SetArgCount(3);
  fmt.Mask = "INFO:   Width-%1  Height-%2  Count-%3 ";
  fmt.Arg[0] = MakeLink<&Value::Get>(0, w);
  fmt.Arg[1] = MakeLink<&Value::Get>(1, h);
  fmt.Arg[2] = MakeLink<&Value::Get>(2, c);
  const TEventLink link = MakeLink<&TZVFormatStr::doString>(0, fmt);
  for (auto _ : state) {
    TData d;
    FireEvent(link, d);
    benchmark::DoNotOptimize(d.StrValue.data());
  }
  StopDispatch();
}
BENCHMARK(info_line_build);

}  // namespace
