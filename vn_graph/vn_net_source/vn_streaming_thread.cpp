/*
 * Hands runs to one thread through `next_run`, under the mutex: `start` fills it, `request_stop`
 * empties it, and `serve` takes from it until it finds none.
 */
#include "vn_net_source/vn_streaming_thread.h"

#include <utility>

void vn_streaming_thread::start(Run run) {
  const std::lock_guard lock{mutex};
  std::exchange(stop_source, {}).request_stop();
  next_run = std::move(run);
  // `serve` clears `alive` under the same lock that found `next_run` empty, so a live thread still
  // picks this run up.
  if (alive) return;
  thread = std::jthread{[this] { serve(); }};
  alive = true;
}

void vn_streaming_thread::request_stop() {
  const std::lock_guard lock{mutex};
  next_run = nullptr;
  stop_source.request_stop();
}

bool vn_streaming_thread::wait_for(std::chrono::milliseconds limit) {
  std::unique_lock lock{mutex};
  if (!ended.wait_for(lock, limit, [this] { return !alive; })) return false;
  // Joining under the lock cannot deadlock: `serve` no longer takes it once `alive` is false.
  if (thread.joinable()) thread.join();
  return true;
}

void vn_streaming_thread::wait() {
  std::unique_lock lock{mutex};
  ended.wait(lock, [this] { return !alive; });
}

void vn_streaming_thread::serve() {
  std::unique_lock lock{mutex};
  while (const Run run = std::exchange(next_run, nullptr)) {
    const std::stop_token stop = stop_source.get_token();
    lock.unlock();
    run(stop);
    lock.lock();
  }
  alive = false;
  ended.notify_all();
}
