// A console reporter that also keeps what each benchmark took per iteration,
// for the ratios a benchmark program prints after its run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tomel::bench {

// A benchmark's name without its run options: "BM_Switch/1/min_time:3.000"
// and "BM_Load/process_time" become "BM_Switch/1" and "BM_Load".
inline std::string BenchmarkKey(std::string_view name) {
  std::string key;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    if (part.find(':') != std::string_view::npos || part == "process_time" || part == "real_time") continue;
    if (!key.empty()) key += '/';
    key += part;
  }
  return key;
}

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  using Times = std::map<std::string, double>;
  Times cpu;   // seconds per iteration, by BenchmarkKey
  Times real;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string key = BenchmarkKey(run.benchmark_name());
      cpu[key] = run.GetAdjustedCPUTime() / unit;
      real[key] = run.GetAdjustedRealTime() / unit;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // What `name` took, or 0 when it did not run.
  static double Time(const Times& times, const std::string& name) {
    const auto found = times.find(name);
    return found == times.end() ? 0.0 : found->second;
  }

  // a / b, or 0 when either did not run.
  static double Ratio(const Times& times, const std::string& a, const std::string& b) {
    const double below = Time(times, b);
    return below == 0 ? 0.0 : Time(times, a) / below;
  }
};

}  // namespace tomel::bench
