#pragma once
// Keeps the best time per benchmark so a program can print its ratio to the baseline once both
// have run in the same process.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

class BestTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const double t = r.GetAdjustedRealTime();
      auto [it, fresh] = best.emplace(r.benchmark_name(), t);
      if (!fresh && t < it->second) it->second = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The best times of a benchmark and of its baseline, when both ran and the baseline took time.
  std::optional<std::pair<double, double>> Both(const std::string& ours, const std::string& baseline) const {
    const auto a = best.find(ours);
    const auto b = best.find(baseline);
    if (a == best.end() || b == best.end() || b->second <= 0.0) return std::nullopt;
    return std::make_pair(a->second, b->second);
  }
  std::map<std::string, double> best;
};

// A benchmark program's main: runs what the command line selects, then lets `report` print ratios.
template <class Report>
int RunAndReport(int argc, char** argv, Report report) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  report(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
