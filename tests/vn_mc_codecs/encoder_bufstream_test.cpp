/*
 * Plays the library's side of the bufstream record: it requests memory, fills and confirms it,
 * then reports a finished unit through auxinfo. Confirmed pieces wait in a queue until such
 * reports send them, oldest first, to Owner::frame_encoded. Audio needs one report for this; for
 * video the tests send the access unit, which has the times, and then the frame's user data.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "vn_mc_codecs/encoder_harness.h"
#include "vn_mc_codecs/vn_mc_encoder_bufstream.h"

namespace {

using test::printed_by;

struct Owner {
  void frame_encoded(vn_gst::BufferPtr buffer) { buffers.push_back(std::move(buffer)); }
  std::vector<vn_gst::BufferPtr> buffers;
};

struct EncoderBufstream : testing::Test {
  void write(const char* text) {
    const uint32_t size = std::strlen(text);
    std::memcpy(record->request(record, size), text, size);
    EXPECT_EQ(record->confirm(record, size), size);
  }
  template <class Info>
  void report(auxinfo_id id, Info info) {
    EXPECT_EQ(record->auxinfo(record, 0, id, &info, sizeof info), 0u);
  }
  // The record gets a pointer to `meta` itself, so the same object can carry state from one
  // field's report to the next.
  void report_frame(frame_meta& meta, uint32_t type = kUserDataHandedBack) {
    meta.user_data.type = type;
    meta.user_data.data = &meta;
    report(AUXINFO_USER_DATA, meta.user_data);
  }
  std::string text_of(size_t index) const {
    const test::Bytes bytes = test::bytes_of(owner.buffers.at(index).get());
    return {bytes.begin(), bytes.end()};
  }

  Owner owner;
  // Buffers of 8 bytes make the chunk size 8 and let a longer text exceed the pool. `owner` and
  // `pool` stand before `stream`, which is built from them and destroyed first.
  vn_gst::PoolPtr pool = vn_gst::create_own_pool({}, {.size = 8});
  vn_mc_encoder_bufstream<Owner> stream{&owner, pool};
  bufstream* record = stream.record();
};

TEST_F(EncoderBufstream, HandsOverConfirmedPiecesOldestFirst) {
  EXPECT_EQ(record->chunksize(record), 8u);
  // Without a confirm in between, a second request gives the same memory again.
  EXPECT_EQ(record->request(record, 1), record->request(record, 8));
  // The empty text counts as a piece too and takes a report of its own. The fourth gets none and
  // must stay behind.
  for (const char* text : {"one", "", "more than a pool buffer holds", "never reported"}) write(text);
  record->request(record, 1);

  // None of these reports, nor user data that is merely registered, may release a piece.
  for (const auxinfo_id id : {ID_SEQ_START_CODE, SEI_PICTURE_TIMING_INFO, STATISTIC_INFO})
    report(id, encode_stat_struct{});
  frame_meta meta;
  report_frame(meta, kUserDataRegistered);
  EXPECT_TRUE(owner.buffers.empty());

  for (int i = 0; i < 3; ++i) report(AUDIO_AU_CODE, audio_au_info{{}, 2'700'001});
  ASSERT_EQ(owner.buffers.size(), 3u);
  EXPECT_EQ(text_of(0) + "|" + text_of(1) + "|" + text_of(2), "one||more than a pool buffer holds");
  // Times count in 27 MHz ticks: 2,700,001 x 1000 / 27 = 100,000,037 ns, rounded down.
  EXPECT_EQ(owner.buffers[0]->pts, 100'000'037u);
  EXPECT_EQ(owner.buffers[0]->dts, 100'000'037u);
  EXPECT_EQ(owner.buffers[0]->pool, pool.get());
}

TEST_F(EncoderBufstream, DelaysOnlyTheSecondFieldByHalfAKnownDuration) {
  const auto stamps_of_three_reports = [&](GstClockTime duration, bool interlaced) {
    frame_meta meta;
    meta.duration = duration;
    meta.interlaced = interlaced;
    meta.pending_fields = interlaced ? 2 : 1;
    std::string stamps;
    for (int i = 0; i < 3; ++i) {
      write("field");
      // 1,620,000 ticks are a DTS of 60 ms and 2,700,000 a PTS of 100 ms. The second field of a 40
      // ms frame adds 20 to both, giving 120/80.
      report(VIDEO_AU_CODE, video_au_info{{}, 1'620'000, 2'700'000});
      report_frame(meta);
      const GstBuffer* buffer = owner.buffers.back().get();
      stamps += std::to_string(buffer->pts / GST_MSECOND) + "/" + std::to_string(buffer->dts / GST_MSECOND) + " ";
    }
    return stamps;
  };
  EXPECT_EQ(stamps_of_three_reports(40 * GST_MSECOND, true), "100/60 120/80 100/60 ");
  EXPECT_EQ(stamps_of_three_reports(40 * GST_MSECOND, false), "100/60 100/60 100/60 ");
  // Half of GST_CLOCK_TIME_NONE would be a huge delay, so an unknown duration adds nothing.
  EXPECT_EQ(stamps_of_three_reports(GST_CLOCK_TIME_NONE, true), "100/60 100/60 100/60 ");
}

// Calls out of order must leave a printed line or no trace, but never hand a buffer to the owner.
TEST_F(EncoderBufstream, SurvivesALibraryThatBreaksTheProtocol) {
  frame_meta meta;
  EXPECT_EQ(printed_by([&] { record->confirm(record, 1); }),
            "vnmcmuxer: vn_mc_encoder_bufstream<T>::confirm(uint32_t bytes)\n");
  EXPECT_EQ(printed_by([&] { report(VIDEO_AU_CODE, video_au_info{}); }),
            "vn_mc_encoder_bufstream<T>::video_au_code(): m_listBuffers.empty()\n");
  EXPECT_EQ(printed_by([&] { report_frame(meta); }),
            "vn_mc_encoder_bufstream<T>::auxinfo_user_data: m_listBuffers.empty()\n");
  report(AUDIO_AU_CODE, audio_au_info{});

  record->request(record, 1);
  // The request asked for 1 byte but got a pool buffer of 8, so the limit is 8 and 9 is too many.
  EXPECT_THAT(printed_by([&] { record->confirm(record, 9); }), testing::EndsWith("! nBufSize(8) < bytes(9)\n"));
  record->auxinfo(record, 0, AUDIO_AU_CODE, nullptr, 0);
  EXPECT_TRUE(owner.buffers.empty());

  const uint8_t byte = 0;
  EXPECT_EQ(record->copybytes(record, &byte, 1), 0u);
  // A flushing pool refuses to give buffers, and the request must pass this on as null.
  gst_buffer_pool_set_flushing(pool.get(), TRUE);
  EXPECT_EQ(record->request(record, 1), nullptr);
}

TEST(AuxinfoNames, HaveDistinctIds) {
  // A repeated id would merge two entries of the map and lower the count.
  EXPECT_EQ(dbg_aux_info_types.size(), 101u);
  EXPECT_EQ(dbg_aux_info_types.at(0xf001004), "AUXINFO_USER_DATA");
}

}  // namespace
