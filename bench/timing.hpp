#pragma once
// Timing for the native benchmarks: medians of interleaved runs.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace talvo::bench {

inline double elapsed_ms(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Runs each measured step in turn, `runs` times, so all meet the same machine load.
inline std::vector<double> interleaved_medians(int runs, const std::vector<std::function<void()>>& steps) {
  std::vector<std::vector<double>> times(steps.size());
  for (int i = 0; i < runs; ++i)
    for (std::size_t k = 0; k < steps.size(); ++k) times[k].push_back(elapsed_ms(steps[k]));
  std::vector<double> medians;
  for (auto& t : times) medians.push_back(median(std::move(t)));
  return medians;
}

}  // namespace talvo::bench
