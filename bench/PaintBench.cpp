// A frame of the picture area once a mode's layout is made, as in a resize drag: one
// size change (the host one pixel wider or back again, running the element's size
// handler) and one paint of the panel, with the 6000 x 4000 picture loaded. And one
// step of the zoom track bar in mode Center: the element's zoom and the paint that
// shows it, its time and the resident memory it adds.
#include <benchmark/benchmark.h>

#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "BenchPictures.h"
#include "PictureArea.h"
#include "ResidentMemory.h"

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

// ---------------------------------------------------------------- zoom

using bench::ResetPeak;
using bench::StatusKB;

constexpr double kStepGoalMs = 16;
constexpr int kPercents[] = {5, 10, 25, 26, 30, 50, 75, 100, 150, 200, 300};
constexpr int kRounds = 7;  // steps onto each percentage; the median time counts

// The worst over every panel and percentage, for the closing figures.
struct ZoomWorst {
  double ms = 0, extraMB = 0, extraOverVisible = 0;
  bool measured = false;
};
ZoomWorst worstAllThreads, worstTwoThreads;

// Steps onto each percentage from its neighbour (a track-bar step away), each timed
// from the element's zoom to the end of the panel's paint; resident growth is the
// peak during the step over what was resident before it.
void zoom_step(benchmark::State& state, int width, int height, bool twoThreads) {
  if (area == nullptr || area->image.Source.Width() != bench::kBigWidth)
    return state.SkipWithError("the picture did not load");
  if (!ResetPeak()) return state.SkipWithError("the peak resident size cannot be reset");
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  // The painting thread and one of the pool: as on a machine of two cores.
  if (twoThreads) pool->setMaxThreadCount(1);
  area->ResizeHost(width, height);
  area->Mode(TZVImageVCL::Center);
  area->Paint();
  const double visibleMB = double{1} * width * height * 4 / (1 << 20);
  const std::string panel =
      std::to_string(width) + "x" + std::to_string(height) + (twoThreads ? "_2_threads" : "");
  ZoomWorst& worst = twoThreads ? worstTwoThreads : worstAllThreads;
  for (auto _ : state) {
    for (const int percent : kPercents) {
      const int from = percent < 300 ? percent + 1 : percent - 1;
      std::vector<double> times;
      long extraKB = 0;
      for (int round = 0; round < kRounds; ++round) {
        area->Zoom(from);
        area->Paint();
        ResetPeak();
        const long before = StatusKB("VmRSS");
        const Clock::time_point start = Clock::now();
        area->Zoom(percent);
        area->Paint();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        extraKB = std::max(extraKB, StatusKB("VmHWM") - before);
      }
      if (area->image.Zoom != percent ||
          area->ShownPixel(width / 2, height / 2) == bench::PictureArea::kGrey) {
        pool->setMaxThreadCount(threads);
        return state.SkipWithError(
            ("zoom " + std::to_string(percent) + " shows no picture").c_str());
      }
      std::sort(times.begin(), times.end());
      const double ms = times[times.size() / 2];
      const double extraMB = extraKB / 1024.0;
      std::printf("zoom_step_%s_%d = %.4g ms\n", panel.c_str(), percent, ms);
      std::printf("zoom_step_%s_%d_extra_memory = %.4g MB\n", panel.c_str(), percent, extraMB);
      worst.ms = std::max(worst.ms, ms);
      worst.extraMB = std::max(worst.extraMB, extraMB);
      worst.extraOverVisible = std::max(worst.extraOverVisible, extraMB / visibleMB);
      worst.measured = true;
    }
  }
  std::fflush(stdout);
  pool->setMaxThreadCount(threads);
  area->ResizeHost(kPanelWidth, kPanelHeight);
  state.counters["visible_MB"] = visibleMB;
}
BENCHMARK_CAPTURE(zoom_step, 747x390, 747, 390, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(zoom_step, 1920x1080, 1920, 1080, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(zoom_step, 747x390_2_threads, 747, 390, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(zoom_step, 1920x1080_2_threads, 1920, 1080, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The closing figures of the zoom steps above, each beside its goal: the time of a
// step, and the memory a step adds against the panel's visible area in 32 bits (the
// largest panel's, 1920 x 1080 x 4 bytes, for the MB figure; the ratio holds per panel).
void zoom_step_worst(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (!worstAllThreads.measured) return state.SkipWithError("no zoom step was measured");
  std::printf("zoom_step_worst = %.4g ms\n", worstAllThreads.ms);
  std::printf("zoom_step_worst_goal = %.4g ms\n", kStepGoalMs);
  if (worstTwoThreads.measured)
    std::printf("zoom_step_worst_2_threads = %.4g ms\n", worstTwoThreads.ms);
  const double extraMB = std::max(worstAllThreads.extraMB, worstTwoThreads.extraMB);
  std::printf("zoom_step_extra_memory_worst = %.4g MB\n", extraMB);
  std::printf("zoom_step_extra_memory_goal = %.4g MB\n", 1920.0 * 1080 * 4 / (1 << 20));
  std::printf("zoom_step_extra_memory_over_visible_worst = %.4g \n",
              std::max(worstAllThreads.extraOverVisible, worstTwoThreads.extraOverVisible));
  std::printf("zoom_step_extra_memory_over_visible_goal = 1 \n");
  std::fflush(stdout);
}
BENCHMARK(zoom_step_worst)->Iterations(1);

}  // namespace
