// The stand-in host: runs one channel from test picture to decoded picture and checks that nothing is lost.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "channel.h"

namespace {

using namespace std::chrono_literals;

struct Options {
  unsigned seconds = 10;
  const host::Encoder* encoder = &host::kEncoders[0];
};

// Says what is wrong with the options, in the same words as the run script, or nothing.
std::string parse_options(int argc, char** argv, Options& options) {
  // Options come in pairs of name and value. When one is repeated, the last value counts.
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (name != "--seconds" && name != "--encoder") {
      // "--seconds=5" arrives as a single argument and matches neither name, so it gets the extra
      // hint.
      const bool joined = name.starts_with("--") && name.find('=') != std::string::npos;
      return "unknown option: " + name + (joined ? "; options take the form --name value" : "");
    }
    if (i + 1 == argc) return name + " needs a value";

    const std::string_view value = argv[i + 1];
    if (name == "--seconds") {
      const auto [end, error] = std::from_chars(value.begin(), value.end(), options.seconds);
      // from_chars stops at the first character that is no digit, so "12s" is caught by `end`. An
      // empty value is already an error, which keeps value[0] from being read. Nine digits fit in
      // an unsigned, and the last test refuses "0" as well as "010".
      const bool whole = error == std::errc{} && end == value.end() && value.size() <= 9 && value[0] != '0';
      if (!whole) return "bad value for --seconds: '" + std::string{value} + "' (a whole number of seconds)";
      continue;
    }
    // Compares the text, not the pointers. The result points into the constant table, so it stays
    // valid for the whole run.
    const auto encoder = std::ranges::find(host::kEncoders, value, &host::Encoder::element);
    if (encoder == std::end(host::kEncoders)) {
      return "bad value for --encoder: '" + std::string{value} + "' (" + host::kEncoders[0].element + " or " +
             host::kEncoders[1].element + ")";
    }
    options.encoder = encoder;
  }
  return "";
}

std::atomic<bool> interrupted = false;
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets it");

// The first Ctrl-C ends the stream and checks what arrived. A second one, or a SIGTERM, ends the process at once,
// with the status of that signal.
void on_signal(int signal) {
  // exchange returns the old value: false for the first Ctrl-C, which only leaves the flag for the
  // loop in run_channel to see, and true for the second.
  if (signal == SIGINT && !interrupted.exchange(true)) return;
  constexpr std::string_view kText = "run: stopped at once, without checking for losses\n";
  // A signal handler may call write, but not printf, which could be interrupted while it holds its
  // own lock.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kText.data(), kText.size());
  // With the default action back in place, raising the signal again ends the process instead of
  // calling this handler.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void print_statistics(unsigned second, const host::Sender& sender, const host::Receiver& receiver) {
  std::printf("%3u s  pictures %" PRIu64 "/%" PRIu64 "  audio %" PRIu64 "/%" PRIu64, second,
              receiver.received.pictures.frames(), sender.sent.pictures.frames(), receiver.received.audio.frames(),
              sender.sent.audio.frames());
  // An origin means nothing before the first frame, and the delay needs those of both streams.
  if (receiver.received.pictures.frames() > 0 && receiver.received.audio.frames() > 0) {
    std::printf("  lip sync %+" PRId64 " ms", host::picture_delay(sender.sent, receiver.received) / GST_MSECOND);
  }
  for (const host::Node* node : {&sender.video_encoder, &receiver.source}) {
    for (const auto& [name, value] : node->statistics()) {
      if (!value.empty()) std::printf("  %s: %s", name.c_str(), value.c_str());
    }
  }
  std::printf("\n");
}

void run_channel(const Options& options) {
  const uint16_t port = host::find_free_port();
  host::Receiver receiver{port};
  host::Sender sender{*options.encoder, port};
  // The receiver starts first. UDP does not repeat datagrams that nobody was listening for, and
  // each lost frame would fail the comparison at the end.
  receiver.graph.set_state(GST_STATE_PLAYING);
  sender.graph.set_state(GST_STATE_PLAYING);
  std::printf("On air on udp://127.0.0.1:%u with %s; counts are received/sent\n", port, options.encoder->element);

  const auto start = std::chrono::steady_clock::now();
  // `second` moves on only when its line has been printed, so a run of 10 seconds prints 10 lines.
  // The short sleep in between lets errors and Ctrl-C be noticed within about 20 ms.
  for (unsigned second = 1; second <= options.seconds && !interrupted;) {
    std::this_thread::sleep_for(20ms);
    sender.graph.check();
    receiver.graph.check();
    if (std::chrono::steady_clock::now() - start >= second * 1s) print_statistics(second++, sender, receiver);
  }

  const host::Traffic& sent = sender.sent;
  const host::Traffic& received = receiver.received;
  // The order matters: once the sender has finished, `sent.bytes` no longer grows and can serve as
  // the target for the receiver. Only when that is reached may the receiver end, or datagrams
  // still unread would be missing from its counts. If a datagram was lost, the target is never
  // reached and the wait times out with the text below.
  sender.finish();
  host::wait_for("the last datagrams: some were lost", [&] {
    receiver.graph.check();
    return received.bytes >= sent.bytes;
  });
  receiver.finish();
  sender.graph.set_state(GST_STATE_NULL);
  receiver.graph.set_state(GST_STATE_NULL);

  std::printf("Pictures: %" PRIu64 " sent, %" PRIu64 " received\n", sent.pictures.frames(), received.pictures.frames());
  std::printf("Audio frames: %" PRIu64 " sent, %" PRIu64 " received\n", sent.audio.frames(), received.audio.frames());
  if (received.pictures.frames() != sent.pictures.frames()) throw std::runtime_error("pictures were lost");
  if (received.audio.frames() != sent.audio.frames()) throw std::runtime_error("audio frames were lost");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // The exit status is 2 for bad options, 1 for a failed run and 0 when every frame arrived.
  if (const std::string wrong = parse_options(argc, argv, options); !wrong.empty()) {
    std::fprintf(stderr, "run: %s (see ./run --help)\n", wrong.c_str());
    return 2;
  }

  // Without this, output into a pipe or file would be held back in blocks and the statistics would
  // not appear second by second.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, on_signal);
  // The Intel plug-in needs this process's CreateVAEnvDRM, which GStreamer's scanner process lacks.
  gst_registry_fork_set_enabled(FALSE);
  // This may scan the plug-ins, so the setting above has to come before it.
  gst_init(nullptr, nullptr);
  try {
    run_channel(options);
    return 0;
  } catch (const std::exception& failure) {
    // By now both graphs have been destroyed, and with that their pipelines stopped.
    std::fprintf(stderr, "run: FAILED: %s\n", failure.what());
    return 1;
  }
}
