// Recording the network source at 1 Gbit/s. Alone on the machine, so that no other test takes the receiver's CPU.
#include <filesystem>
#include <fstream>

#include "vn_net_source/stock_pipeline.h"

namespace {

using namespace std::chrono_literals;
using namespace test;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// Instrumented, the receiver cannot keep up with 1 Gbit/s. Downstream holds the buffers at any rate.
constexpr uint64_t kRecordingBitsPerSecond = 200'000'000;
#else
constexpr uint64_t kRecordingBitsPerSecond = 1'000'000'000;
#endif

class NetSourceRecording : public testing::TestWithParam<const char*> {};

// A recording sink holds what it has not yet written, so downstream may keep many buffers at once.
TEST_P(NetSourceRecording, RecordsEveryByteAt1GbitPerSecond) {
  constexpr uint64_t kDatagrams = 190'000;
  load_plugin("vnnetsource");
  const std::string file = testing::TempDir() + "recording-" + std::to_string(getpid()) + ".ts";
  {
    const Pipeline pipeline{std::string{"vnnetsource name=source ! "} + GetParam() + " location=" + file};
    ASSERT_NE(pipeline.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const UdpSender sender{kSourcePort};
    send_paced({&sender}, kDatagrams,
               std::chrono::nanoseconds{kDatagramBytes * 8 * 1'000'000'000 / kRecordingBitsPerSecond});
    ASSERT_TRUE(has_counted(pipeline["source"], kDatagrams * kDatagramBytes))
        << statistic_of(pipeline["source"], "Data counter [byte]");
    ASSERT_EQ(end_stream(pipeline, 5s), "");
  }

  ASSERT_EQ(std::filesystem::file_size(file), kDatagrams * kDatagramBytes);
  std::ifstream recording{file, std::ios::binary};
  Bytes expected(kDatagramBytes), recorded(kDatagramBytes);
  for (uint64_t i = 0; i < kDatagrams; ++i) {
    fill_datagram(i, expected.data());
    recording.read(reinterpret_cast<char*>(recorded.data()), kDatagramBytes);
    ASSERT_EQ(recorded, expected) << "datagram " << i;
  }
  std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(, NetSourceRecording, testing::Values("filesink", "queue ! filesink"),
                         [](const auto& row) { return row.index == 0 ? "FileSink" : "QueueAndFileSink"; });

}  // namespace
