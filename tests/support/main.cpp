// The entry point of every test program: a GStreamer of its own, in which GLib's criticals and warnings fail the test.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// GLib reads G_SLICE when it is loaded, and a threaded process cannot change its namespace: so start once more.
void restart_in_test_environment(int argc, char** argv) {
  constexpr const char* kMarker = "VN_TEST_PROCESS";
  const char* marker = std::getenv(kMarker);
  const std::string pid = std::to_string(getpid());
  if (marker && pid == marker) return;

  setenv(kMarker, pid.c_str(), 1);
  setenv("G_SLICE", "always-malloc", 1);
  // Tests load the plug-ins of their own build by file; the registry only knows the stock ones.
  setenv("GST_REGISTRY", VN_BINARY_DIR "/tests/gst-registry.bin", 1);
  unsetenv("GST_PLUGIN_PATH");

  std::vector<const char*> command(argv, argv + argc + 1);
#ifdef VN_PRIVATE_NETWORK
  command.insert(command.begin(), VN_SOURCE_DIR "/scripts/private-network");
#endif
  execvp(command[0], const_cast<char**>(command.data()));
  std::perror(command[0]);
  std::exit(EXIT_FAILURE);
}

void fail_on_complaint(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
  if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
    ADD_FAILURE() << (domain ? domain : "GLib") << ": " << message;
  } else {
    g_log_default_handler(domain, level, message, data);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool only_lists = argc == 2 && std::string_view{argv[1]} == "--gtest_list_tests";
  if (!only_lists) restart_in_test_environment(argc, argv);

  testing::InitGoogleTest(&argc, argv);
  if (!only_lists) {
#ifdef __SANITIZE_ADDRESS__
    const __lsan::ScopedDisabler kept_for_the_whole_process;
#endif
    gst_init(nullptr, nullptr);
    g_log_set_default_handler(fail_on_complaint, nullptr);
  }
  const int result = RUN_ALL_TESTS();
#ifdef __SANITIZE_ADDRESS__
  // Before the libraries' destructors: one of them takes thread-local storage only then, in a block that the leak
  // checker can mistake for another layout and crash on.
  if (!only_lists) __lsan_do_leak_check();
#endif
  return result;
}
