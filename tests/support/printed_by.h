// What an action prints. The system prints its texts on standard error. For tests only: it needs GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test {

template <class Action>
std::string printed_by(Action&& action) {
  testing::internal::CaptureStderr();
  action();
  return testing::internal::GetCapturedStderr();
}

}  // namespace test
