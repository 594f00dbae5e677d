// Waiting for a condition with a deadline that only a hang reaches.
#pragma once

#include <chrono>
#include <thread>

namespace test {

inline constexpr std::chrono::seconds kDeadline{30};

template <class Condition>
[[nodiscard]] bool wait_until(Condition&& condition, std::chrono::milliseconds limit = kDeadline) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds{1});
  }
  return true;
}

}  // namespace test
