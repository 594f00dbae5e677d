// The thread that talks to downstream, and that a state change never has to wait for.
//
// Downstream may keep a push for as long as it likes: a paused sink holds it until it plays again. Flushing would free
// the thread, but it also throws queued data away and makes a filesink truncate its recording. So a run that has been
// told to stop is left to return in its own time, and the next run follows it on the same thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

class vn_streaming_thread {
 public:
  using Run = std::function<void(std::stop_token)>;

  // Stops the current run. The new one begins as soon as that has returned.
  // Throws std::system_error when the system has no thread to give.
  void start(Run run);
  // Tells the current run to return, and drops one that has not begun.
  void request_stop();

  // Whether the thread has ended within `limit`.
  bool wait_for(std::chrono::milliseconds limit);
  void wait();

 private:
  void serve();

  std::mutex mutex;
  std::condition_variable ended;
  bool alive = false;
  Run next_run;
  std::stop_source stop_source;  // Of the latest run.
  std::jthread thread;           // Last, so that it is joined first.
};
