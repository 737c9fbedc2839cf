// The cost of a mouse move from the toolkit to an element. Every control tracks the
// mouse, so each move over a control is a message even with no button held: what
// that costs when nothing listens and when onMouseMove has a receiver, beside a move
// over a widget that does not track the mouse, which the toolkit drops at once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <memory>

#include "BenchMain.h"
#include "BenchPictures.h"
#include "elements/WinVCL.h"
#include "platform/qt/Backend.h"

namespace {

// A visual element on a plain windowed control, built as every element builds.
class TPanelElement : public TWinVCL {
 public:
  using TWinVCL::TWinVCL;
  void Build() override {
    Control = new platform::WinControl(ParentControl);
    Placement->Tag = Control;
    Handle = Control->Handle();
    BuildBase();
  }
};

struct Sink {
  int32_t sum = 0;
  void Receive(TData& d, uint16_t) { sum += d.IntValue; }
};

struct Environment {
  std::shared_ptr<void> app;
  std::unique_ptr<platform::WinControl> host;
  std::unique_ptr<platform::PlacementRecord> record;
  std::unique_ptr<TPanelElement> element;
  std::unique_ptr<QWidget> untracked;
};
Environment* env = nullptr;

[[maybe_unused]] const bool environmentSet = bench::SetEnvironment([](int& argc, char** argv) {
  auto e = std::make_shared<Environment>();
  e->app = bench::MakeQtApplication(argc, argv);
  e->host = std::make_unique<platform::WinControl>(nullptr);
  e->host->SetBounds(0, 0, 400, 300);
  e->record = std::make_unique<platform::PlacementRecord>(
      platform::PlacementRecord{nullptr, e->host.get()});
  e->element = std::make_unique<TPanelElement>(e->record.get());
  e->element->Visible = e->element->Enabled = true;
  e->element->Width = 200;
  e->element->Height = 100;
  e->element->Build();
  e->untracked = std::make_unique<QWidget>();
  e->untracked->resize(200, 100);
  env = e.get();
  return std::shared_ptr<void>(e);
});

void Move(benchmark::State& state, QWidget* w) {
  QMouseEvent move(QEvent::MouseMove, QPointF(7, 9), w->mapToGlobal(QPointF(7, 9)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  for (auto _ : state) QApplication::sendEvent(w, &move);
}

void mouse_move_untracked_widget(benchmark::State& state) {
  Move(state, env->untracked.get());
}
BENCHMARK(mouse_move_untracked_widget);

void mouse_move_element_unheard(benchmark::State& state) {
  StartDispatch();
  Move(state, platform::qt::WidgetOf(env->element->Control));
  StopDispatch();
}
BENCHMARK(mouse_move_element_unheard);

void mouse_move_element_heard(benchmark::State& state) {
  StartDispatch();
  Sink sink;
  env->element->onMouseMove = MakeLink<&Sink::Receive>(0, sink);
  Move(state, platform::qt::WidgetOf(env->element->Control));
  env->element->onMouseMove = TEventLink{};
  benchmark::DoNotOptimize(sink.sum);
  StopDispatch();
}
BENCHMARK(mouse_move_element_heard);

}  // namespace
