// The host as the run script starts it, stopped by signals before its receiver has anything to demultiplex.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/wait.h"

namespace {

using namespace std::chrono_literals;

// Below the half minute that the host itself waits for the end of a stream; a prompt end takes a fraction of a second.
constexpr auto kPromptly = 20s;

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

  bool catches(int signal) const { return caught_signals(pid_) >> (signal - 1) & 1; }

  // Sends all `signals` while the host is stopped, so that it takes them all before it goes on.
  void signal_at_once(const std::vector<int>& signals) {
    kill(pid_, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, WUNTRACED), pid_);
    ASSERT_TRUE(WIFSTOPPED(status)) << describe(status);
    for (const int signal : signals) kill(pid_, signal);
    kill(pid_, SIGCONT);
  }

  // How it ended, or nothing if it still runs after `limit`.
  std::optional<std::string> end(std::chrono::milliseconds limit) {
    const auto ended = [this] {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      return status_.has_value();
    };
    if (!test::wait_until(ended, limit)) return std::nullopt;
    return describe(*status_);
  }

 private:
  // One for each test process, as they run side by side.
  const std::string registry_ = VN_BINARY_DIR "/tests/host-registry-" + std::to_string(getpid()) + ".bin";
  GPid pid_ = 0;
  std::optional<int> status_;
};

struct Stop {
  const char* name;
  std::vector<int> signals;
  const char* ending;
};

class EarlyStop : public testing::TestWithParam<Stop> {};

// The signals come as soon as the host has its handlers, which it sets before it builds its channel.
TEST_P(EarlyStop, EndsPromptly) {
  Host host;
  ASSERT_TRUE(host.running());
  ASSERT_TRUE(test::wait_until([&] { return host.catches(SIGINT) && host.catches(SIGTERM); }));
  ASSERT_NO_FATAL_FAILURE(host.signal_at_once(GetParam().signals));
  EXPECT_EQ(host.end(kPromptly).value_or("still running"), GetParam().ending);
}

// A stop before anything was sent has lost nothing. A SIGTERM ends the host at once, whatever came before it.
const Stop kStops[] = {
    {"Interrupt", {SIGINT}, "exit 0"},
    {"InterruptThenTerminate", {SIGINT, SIGTERM}, "killed by TERM"},
};
INSTANTIATE_TEST_SUITE_P(, EarlyStop, testing::ValuesIn(kStops), [](const auto& row) { return row.param.name; });

}  // namespace
