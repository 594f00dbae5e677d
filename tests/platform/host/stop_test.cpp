// The host as the run script starts it, stopped by signals while its channel comes on air.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "support/wait.h"

namespace {

using namespace std::chrono_literals;

// A prompt end takes a fraction of a second; this leaves room for a loaded machine and the sanitizers.
constexpr auto kPromptly = 5s;

// The signals that have a handler in the process, as a mask of bit `signal - 1`.
uint64_t caught_signals(pid_t pid) {
  std::ifstream status{"/proc/" + std::to_string(pid) + "/status"};
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigCgt:")) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string{"killed by "} + sigabbrev_np(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// A host with a channel of ten minutes, killed if the test leaves it running.
class Host {
 public:
  Host() {
    // The host finds our plug-ins on the path, as from the run script. It scans them in its own process, so it starts
    // from the tests' registry of the stock ones: scanned there, those would bring the leaks of their libraries.
    std::filesystem::copy_file(g_getenv("GST_REGISTRY"), registry_, std::filesystem::copy_options::overwrite_existing);
    char** environment = g_get_environ();
    environment = g_environ_setenv(environment, "GST_PLUGIN_PATH", VN_BINARY_DIR "/lib/gstreamer-1.0", TRUE);
    environment = g_environ_setenv(environment, "GST_REGISTRY", registry_.c_str(), TRUE);
    environment = g_environ_setenv(environment, "G_DEBUG", "fatal-criticals", TRUE);
    const char* command[] = {VN_HOST, "--seconds", "600", nullptr};
    GError* error = nullptr;
    // The configuration library reads its parameter files from the working directory.
    const bool started = g_spawn_async(VN_SOURCE_DIR "/platform/host", const_cast<char**>(command), environment,
                                       G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_, &error);
    g_strfreev(environment);
    if (!started) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
  }

  ~Host() {
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove(registry_);
  }

  bool running() const { return pid_ > 0 && !status_; }

  // When the host had its handlers, which it sets before it builds its channel, or nothing yet.
  std::optional<std::chrono::steady_clock::time_point> ready() {
    const uint64_t handlers = 1u << (SIGINT - 1) | 1u << (SIGTERM - 1);
    if (!ready_ && (caught_signals(pid_) & handlers) == handlers) ready_ = std::chrono::steady_clock::now();
    return ready_;
  }

  bool signalled() const { return signalled_.has_value(); }

  // Sends all `signals` while the host is stopped, so that it takes them all before it goes on.
  void signal_at_once(const std::vector<int>& signals) {
    signalled_ = std::chrono::steady_clock::now();
    kill(pid_, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, WUNTRACED), pid_);
    if (!WIFSTOPPED(status)) status_ = status;
    ASSERT_TRUE(WIFSTOPPED(status)) << describe(status);
    for (const int signal : signals) kill(pid_, signal);
    kill(pid_, SIGCONT);
  }

  // How it ended, or nothing if it still runs `limit` after the signals.
  std::optional<std::string> end(std::chrono::milliseconds limit) {
    const auto ended = [this] {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      return status_.has_value();
    };
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*signalled_ + limit - std::chrono::steady_clock::now());
    if (!test::wait_until(ended, left)) return std::nullopt;
    return describe(*status_);
  }

 private:
  // One for each host, as they run side by side, in test processes that run side by side.
  inline static int hosts_ = 0;
  const std::string registry_ =
      VN_BINARY_DIR "/tests/host-registry-" + std::to_string(getpid()) + "-" + std::to_string(hosts_++) + ".bin";
  GPid pid_ = 0;
  std::optional<int> status_;
  std::optional<std::chrono::steady_clock::time_point> ready_;
  std::optional<std::chrono::steady_clock::time_point> signalled_;
};

struct Stop {
  const char* name;
  std::vector<std::chrono::milliseconds> delays;  // From the moment the host has its handlers.
  std::vector<int> signals;
  const char* ending;
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

class EarlyStop : public testing::TestWithParam<Stop> {};

// Each delay is tried by several hosts, side by side with others, so that it meets the host in more than one state of
// its start.
TEST_P(EarlyStop, EndsPromptly) {
  constexpr int kTries = 4;
  constexpr size_t kSideBySide = 4;
  std::vector<std::chrono::milliseconds> delays;
  for (int i = 0; i < kTries; ++i) delays.insert(delays.end(), GetParam().delays.begin(), GetParam().delays.end());

  for (size_t first = 0; first < delays.size(); first += kSideBySide) {
    const std::span batch = std::span{delays}.subspan(first, std::min(kSideBySide, delays.size() - first));
    std::vector<Host> hosts(batch.size());
    for (const Host& host : hosts) ASSERT_TRUE(host.running());
    const auto all_signalled = [&] {
      for (size_t i = 0; i < hosts.size(); ++i) {
        const auto ready = hosts[i].ready();
        if (!hosts[i].signalled() && ready && std::chrono::steady_clock::now() >= *ready + batch[i]) {
          hosts[i].signal_at_once(GetParam().signals);
        }
      }
      return std::ranges::all_of(hosts, &Host::signalled);
    };
    ASSERT_TRUE(test::wait_until(all_signalled));
    for (size_t i = 0; i < hosts.size(); ++i) {
      EXPECT_EQ(hosts[i].end(kPromptly).value_or("still running"), GetParam().ending)
          << "signalled " << batch[i].count() << " ms after the host had its handlers";
    }
  }
}

// The channel comes on air part by part in the first fifth of a second, and a stop may find it between any two: before
// the first picture, with a picture in the multiplexer but no sound yet, and after.
std::vector<std::chrono::milliseconds> while_coming_on_air() {
  std::vector<std::chrono::milliseconds> delays;
  for (auto delay = 40ms; delay <= 200ms; delay += 10ms) delays.push_back(delay);
  return delays;
}

// A stop before anything was sent has lost nothing. A SIGTERM ends the host at once, whatever came before it.
const Stop kStops[] = {
    {"Interrupt", {0ms}, {SIGINT}, "exit 0"},
    {"InterruptThenTerminate", {0ms}, {SIGINT, SIGTERM}, "killed by TERM"},
    {"InterruptWhileComingOnAir", while_coming_on_air(), {SIGINT}, "exit 0"},
};
INSTANTIATE_TEST_SUITE_P(, EarlyStop, testing::ValuesIn(kStops), [](const auto& row) { return row.param.name; });

}  // namespace
