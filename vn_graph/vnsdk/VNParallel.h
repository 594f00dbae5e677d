// Fork and join for the imaging operations that split their work.
#pragma once

#include <future>
#include <vector>

namespace VNSDK {

// Runs job(0) on this thread and job(1) to job(count - 1) beside it, and returns when all have ended. What the other
// threads throw is not passed on.
template <class Job>
void runInParallel(int count, const Job& job) {
  std::vector<std::future<void>> tasks;
  for (int index = 1; index < count; ++index) tasks.push_back(std::async(job, index));
  if (count > 0) job(0);
  for (const std::future<void>& task : tasks) task.wait();
}

}  // namespace VNSDK
