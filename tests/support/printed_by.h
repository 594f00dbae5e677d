// What an action writes to standard output. For tests only: it needs GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test {

template <class Action>
std::string printed_by(Action&& action) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

}  // namespace test
