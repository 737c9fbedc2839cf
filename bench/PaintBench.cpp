// A frame of the picture area once a mode's layout is made, as in a resize drag: one
// size change (the host one pixel wider or back again, running the element's size
// handler) and one paint of the panel, with the 6000 x 4000 picture loaded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "BenchMain.h"
#include "BenchPictures.h"
#include "PictureArea.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPanelWidth = 1920;
constexpr int kPanelHeight = 1080;

struct Environment {
  std::shared_ptr<void> app;
  std::unique_ptr<bench::PictureArea> area;  // goes first, while the application stands
};
bench::PictureArea* area = nullptr;

[[maybe_unused]] const bool environmentSet = bench::SetEnvironment([](int& argc, char** argv) {
  auto env = std::make_shared<Environment>();
  env->app = bench::MakeQtApplication(argc, argv);
  env->area = std::make_unique<bench::PictureArea>(kPanelWidth, kPanelHeight);
  env->area->Load("file://" + bench::BigPicturePath());
  area = env->area.get();
  return std::shared_ptr<void>(env);
});

void paint_frame(benchmark::State& state, int mode) {
  if (area == nullptr || area->image.Source.Width() != bench::kBigWidth)
    return state.SkipWithError("the picture did not load");
  area->ResizeHost(kPanelWidth, kPanelHeight);  // where the frames start from
  area->Mode(mode);
  area->Paint();
  // Every mode puts picture, not background, in the middle of the panel.
  if (area->ShownPixel(kPanelWidth / 2, kPanelHeight / 2) == bench::PictureArea::kGrey)
    return state.SkipWithError("the mode shows no picture");
  const int resizes = area->resizes.n, paints = area->paints.n;
  double relayout = 0, paint = 0;
  int wider = 1;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    area->ResizeHost(kPanelWidth + wider, kPanelHeight);
    wider = 1 - wider;
    const Clock::time_point laidOut = Clock::now();
    area->Paint();
    const Clock::time_point painted = Clock::now();
    relayout += std::chrono::duration<double, std::milli>(laidOut - start).count();
    paint += std::chrono::duration<double, std::milli>(painted - laidOut).count();
  }
  const auto n = static_cast<double>(state.iterations());
  // One size change and one paint of the panel a frame, or the figure means nothing.
  if (area->resizes.n - resizes != state.iterations() ||
      area->paints.n - paints < state.iterations())
    return state.SkipWithError(
        ("in " + std::to_string(state.iterations()) + " frames the size handler ran " +
         std::to_string(area->resizes.n - resizes) + " times and the panel was painted " +
         std::to_string(area->paints.n - paints) + " times")
            .c_str());
  state.counters["relayout_ms"] = relayout / n;
  state.counters["paint_ms"] = paint / n;
}
BENCHMARK_CAPTURE(paint_frame, Center, TZVImageVCL::Center)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(paint_frame, Stretch, TZVImageVCL::Stretch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(paint_frame, ScaleMin, TZVImageVCL::ScaleMin)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(paint_frame, Mosaic, TZVImageVCL::Mosaic)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(paint_frame, None, TZVImageVCL::None)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(paint_frame, ScaleMax, TZVImageVCL::ScaleMax)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
