// The network source against udpsrc, on loopback with 1316-byte datagrams.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "bench/support/measure.h"
#include "support/pipeline.h"
#include "support/process_usage.h"
#include "support/udp_sender.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kPort = 20731;
constexpr size_t kDatagramBytes = 1316;

// Evenly spaced, which is the receiver's worst case: it is woken for every datagram.
void send_paced(size_t count, double bits_per_second) {
  const test::UdpSender sender{kPort};
  const test::Bytes datagram(kDatagramBytes, 0x47);
  // At 1 Gbit/s this is 1316 * 8 / 1e9 s, or about 10.5 microseconds.
  const std::chrono::duration<double> interval{kDatagramBytes * 8 / bits_per_second};
  const auto start = Clock::now();
  // Each send is due at a time counted from the start, not from the previous send, so a delay is
  // caught up and the mean rate holds. The wait spins, since a sleep could overshoot so short an
  // interval.
  for (size_t i = 0; i < count; ++i) {
    while (Clock::now() < start + i * interval) continue;
    sender.send(datagram);
  }
}

struct Reception {
  double lost;
  // Seconds of this process's CPU time, divided by the datagrams that arrived rather than those
  // sent.
  double cpu_per_datagram;
};

class Receiver {
 public:
  // The downstream part must name its last element "sink", because the counting probe is attached
  // to that element's first sink pad.
  explicit Receiver(const std::string& source,
                    const std::string& downstream = "fakesink name=sink sync=false async=false")
      : pipeline_(source + " port=" + std::to_string(kPort) + " ! " + downstream) {
    // The probe runs on a streaming thread while receive() reads the counter, hence the atomic.
    // Having no captures, the lambda converts to the C callback type and gets the counter through
    // the user pointer.
    const auto count = [](GstPad*, GstPadProbeInfo*, gpointer counter) {
      ++*static_cast<std::atomic<size_t>*>(counter);
      return GST_PAD_PROBE_OK;
    };
    gst_pad_add_probe(GST_PAD(pipeline_["sink"]->sinkpads->data), GST_PAD_PROBE_TYPE_BUFFER, count, &received_,
                      nullptr);
    pipeline_.set_state(GST_STATE_PLAYING);
  }

  Reception receive(double bits_per_second, double seconds) {
    // The fraction is dropped: 1e9 bit/s for 1 s gives 94,984 datagrams.
    const auto count = static_cast<size_t>(bits_per_second * seconds / (kDatagramBytes * 8));
    // The count starts again for each call, so one receiver can be measured several times while
    // its pipeline keeps running.
    received_ = 0;
    const double cpu_before = test::cpu_seconds();
    // A process of its own keeps the sender's CPU time out of ours.
    const pid_t sender = fork();
    // The child leaves through _exit, so that it runs no destructors or exit handlers for the
    // pipeline it inherited from the parent.
    if (sender == 0) {
      send_paced(count, bits_per_second);
      _exit(0);
    }
    // Once the sender has ended, datagrams still on their way get up to 1 s to arrive. What is
    // missing after that counts as lost.
    waitpid(sender, nullptr, 0);
    (void)test::wait_until([&] { return received_ == count; }, 1s);
    return {static_cast<double>(count - received_), (test::cpu_seconds() - cpu_before) / received_};
  }

 private:
  // Declared before the pipeline and so destroyed after it: the probe holds a pointer to this
  // counter.
  std::atomic<size_t> received_ = 0;
  test::Pipeline pipeline_;
};

}  // namespace

int main() {
  gst_init(nullptr, nullptr);
  const std::string ours = "vnnetsource interface=127.0.0.1";
  const std::string stock = "udpsrc address=127.0.0.1 buffer-size=4194304";
  // A sink that keeps the latest 20000 buffers holds all of the source's pool and many more.
  const struct {
    const char* measure;
    const char* downstream;
  } downstreams[] = {
      {"", "fakesink name=sink sync=false async=false"},
      {", downstream holding 20000 buffers", "appsink name=sink sync=false async=false max-buffers=20000 drop=true"},
  };
  for (const auto& [measure, downstream] : downstreams) {
    Receiver receiver{ours, downstream};
    double lost = receiver.receive(1e9, 1).lost;
    // Taken after the first second, when the pipeline has been filled once. The nine seconds that
    // follow should add almost nothing, and their losses are added to those of the first.
    const double warm = test::resident_megabytes();
    lost += receiver.receive(1e9, 9).lost;
    const std::string suffix = measure;
    bench::report("vnnetsource", "datagrams lost in 10 s at 1 Gbit/s" + suffix, lost, bench::at_most(0));
    bench::report("vnnetsource", "resident memory, MB" + suffix, test::resident_megabytes(), bench::at_most(64));
    bench::report("vnnetsource", "resident memory at the end / after 1 s" + suffix, test::resident_megabytes() / warm,
                  bench::at_most(1.02));
  }
  // Each measurement makes its own receiver and destroys it before the other source starts, as
  // both use the same port.
  const double ratio = bench::median_ratio(
      7, [&] { return Receiver{ours}.receive(500e6, 1).cpu_per_datagram; },
      [&] { return Receiver{stock}.receive(500e6, 1).cpu_per_datagram; });
  bench::report("vnnetsource", "CPU per datagram at 500 Mbit/s / `udpsrc`'s", ratio, bench::at_most(0.8));
}
