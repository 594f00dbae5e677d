// Side-by-side timing, and the rows of the table that bench/run prints.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

template <class Work>
double seconds_of(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median over `rounds` of a() / b(). The two take turns going first, so that drifting load hits both alike.
template <class A, class B>
double median_ratio(int rounds, A&& a, B&& b) {
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    const bool a_first = round % 2 == 0;
    const double first = a_first ? a() : b();
    const double second = a_first ? b() : a();
    ratios.push_back(a_first ? first / second : second / first);
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

// How many times as long `a` takes as `b`.
template <class A, class B>
double time_ratio(int rounds, A&& a, B&& b) {
  return median_ratio(
      rounds, [&] { return seconds_of(a); }, [&] { return seconds_of(b); });
}

struct Target {
  double bound;
  bool is_minimum;
};
constexpr Target at_least(double bound) { return {bound, true}; }
constexpr Target at_most(double bound) { return {bound, false}; }

inline void report(const std::string& component, const std::string& measure, double result, Target target) {
  const bool met = target.is_minimum ? result >= target.bound : result <= target.bound;
  // Some elements print lines without a line end.
  std::printf("\n| %s | %s | %.2f | %s %g | %s |\n", component.c_str(), measure.c_str(), result,
              target.is_minimum ? "at least" : "at most", target.bound, met ? "met" : "**missed**");
  std::fflush(stdout);
}

}  // namespace bench
