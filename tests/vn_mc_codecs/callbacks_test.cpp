/*
 * Calls the callback record as a codec library does, through its function pointers with the
 * record's own context first, and checks the printed lines and the lent memory.
 */
#include "vn_mc_codecs/encoder_harness.h"
#include "vn_mc_codecs/vn_mc_callbacks.h"

namespace {

TEST(CodecCallbacks, PrintMessagesUnderTheirKindAndCutLongOnes) {
  vn_mc_callbacks owner{nullptr, nullptr};
  const codec_callbacks& record = *owner.callbacks();
  EXPECT_EQ(record.context, &owner);
  const std::string printed = test::printed_by([&] {
    // The argument's own %s must survive, so the finished text may not serve as a format again.
    record.error(record.context, "%s %d", "100%s", 7);
    record.progress(record.context, 50, "%.1f", 1.5);
    record.warning(record.context, "w");
    record.information(record.context, "i");
    // Of 300 characters 255 come out, and the line end still follows.
    record.statistics(record.context, "%s", std::string(300, 'x').c_str());
  });
  EXPECT_EQ(printed,
            "vn_mc_avc_encoder error: 100%s 7\nvn_mc_avc_encoder progress: 1.5\nvn_mc_avc_encoder warn: w\n"
            "vn_mc_avc_encoder info: i\nvn_mc_avc_encoder statistics: " +
                std::string(255, 'x') + "\n");
}

TEST(CodecCallbacks, LendTheHeap) {
  vn_mc_callbacks owner{nullptr, nullptr};
  const codec_callbacks& record = *owner.callbacks();
  auto* memory = static_cast<char*>(record.allocate(record.context, 1));
  memory[0] = 'a';
  // After growing, the last byte must be writable and the first must keep its value.
  memory = static_cast<char*>(record.reallocate(record.context, memory, 1 << 20));
  memory[(1 << 20) - 1] = 'z';
  EXPECT_EQ(memory[0], 'a');
  record.release(record.context, memory);
}

}  // namespace
