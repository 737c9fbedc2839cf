// Runs the registered benchmarks and ends with one line per key figure,
// "NAME = VALUE UNIT", for bench/run to collect.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class FigureReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal: a colour code before a figure line hides it from grep.
  FigureReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const double ns = r.GetAdjustedRealTime();  // in the benchmark's time unit
      figures_.push_back({r.benchmark_name(), ns, benchmark::GetTimeUnitString(r.time_unit)});
      for (const auto& [name, counter] : r.counters)
        figures_.push_back({r.benchmark_name() + "." + name, counter.value, ""});
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& f : figures_)
      std::printf("%s = %.4g %s\n", f.name.c_str(), f.value, f.unit.c_str());
  }

 private:
  struct Figure {
    std::string name;
    double value;
    std::string unit;
  };
  std::vector<Figure> figures_;
};

// Held in a function: set from other files' static initializers, whose order is unknown.
bench::Environment& EnvironmentMaker() {
  static bench::Environment make;
  return make;
}

}  // namespace

bool bench::SetEnvironment(Environment make) {
  EnvironmentMaker() = std::move(make);
  return true;
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  {
    const std::shared_ptr<void> environment =
        EnvironmentMaker() ? EnvironmentMaker()(argc, argv) : nullptr;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();
  return 0;
}
