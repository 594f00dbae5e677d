// What the encoder libraries report through bufstream::auxinfo: the ids, and the records that come with them.
#pragma once

#include <cstddef>
#include <cstdint>

// The libraries count time in ticks of this clock.
inline constexpr uint64_t kCodecTicksPerSecond = 27'000'000;

enum auxinfo_id : uint32_t {
  UNSPECIFIED_AU = 0xf0000,
  VIDEO_AU_CODE = 0xf0001,
  AUDIO_AU_CODE = 0xf0002,
  SP_AU_CODE,
  VIDEO_AU_START,
  RATECONTROL_STAT,
  BYTECOUNT_INFO,
  FLUSH_BUFFER,
  SPLIT_OUTPUT,
  OUTPUT_SEGMENT_INFO,
  STREAM_END_CODE,
  STREAM_DISCONTINUITY_CODE,
  VIDEO_STREAM_INFO,
  VIDEO_AU_INFO,
  AUDIO_STREAM_INFO,
  AUDIO_STREAM_INFO_EX,
  AUDIO_AU_INFO,
  VIDEO_SEQ_INFO_XML,
  VIDEO_AU_INFO_XML,
  AUDIO_SEQ_INFO_XML,
  AUDIO_AU_INFO_XML,
  INDEX_CONTAINER_INFO,
  INDEX_STREAM_INFO,
  INDEX_AU_INFO,
  METADATA_INFO_XML,
  DVD_DO_NAV_INFO,
  DVD_SECTOR_NUM,
  DVD_PTM_TIME,
  DVD_ABORT_NAV_INFO,
  DVD_FIXUP_LAST_VOBU,
  DVD_SETUP_VOBIDN,
  DVD_RLBN_INFO,
  DVD_SEQ_END_CODE,
  DVD_GET_LAST_RLBN,
  DVD_GET_RLBN_COUNT,
  DVD_SET_HLI_INFO,
  DVD_DO_HLI_PTM_TIME,
  DVD_SETUP_CELLIDN,
  DVD_CELL_CHANGE,
  DVD_DO_ASYNCI_INFO,
  DVD_ASYNCI_INFO,
  DVD_DO_SPSYNCI_INFO,
  DVD_SPSYNCI_INFO,
  DVD_FIXUP_SYNCI,
  VCD_UPDATE_VBV,
  DMUX_CHUNK_INFO,
  DMUX_CHUNK_INFO_EX,
  TS_MICROMV,
  TS_DVB,
  TS_DVHS,
  BUF_SEEK_INFO,
  BUF_SEEK_SAMPLE_INFO,
  BUF_SEEK_STREAM_INFO,
  BUF_SEEK_UPDATE_SETTINGS,
  BUF_SEEK_RESET,
  BUF_SEEK_REMOVE_STREAM,
  BUF_SEEK_INIT_OUTPUT,
  BUF_SEEK_MSTART,
  BUF_SEEK_REORDER,
  FILENUMBER_INFO,
  FILENAME_INFO,
  SWAP_ENDIAN,
  FILESIZE_INFO,
  FILESEEK_INFO,
  FILEWRITE_MODE,
  FILEREAD_MODE,
  AUDIO_SYNC_CODE = 0xfff00000,
  ID_PICTURE_START_CODE = 0x100,
  ID_SLICE_MIN_START = 0x101,
  ID_USER_START_CODE = 0x1B2,
  ID_SEQ_START_CODE = 0x1B3,
  ID_EXT_START_CODE = 0x1B5,
  ID_SEQ_END_CODE = 0x1B7,
  ID_GOP_START_CODE = 0x1B8,
  ID_ISO_END_CODE = 0x1B9,
  ID_PACK_START_CODE = 0x1BA,
  ID_SYSTEM_START_CODE = 0x1BB,
  ID_PREFIX_START_CODE = 0x1FF,
  TIME_STAMP_INFO = 0xf000000,
  STATISTIC_INFO = 0xf000001,
  CPB_FULLNESS,
  DELAYS_STAT,
  TIMECODE_BREAK,
  TIMECODE_INFO,
  SAMPLE_INFO,
  MUX_STATISTIC_INFO,
  SUB_SAMPLE_INFO,
  MUX_IN_STATISTIC_INFO,
  AUXINFO_USER_DATA = 0xf001004,
  WMA_STREAM_INFO,
  WMV_STREAM_INFO,
  DD_STREAM_INFO,
  DD_METADATA_INFO,
  AAC_SYNC_FRAME_INFO,
  AVC_NALU_STREAM_INFO,
  SEI_PICTURE_TIMING_INFO = 0x1f001001,
  SEI_BUFFERING_PERIOD_INFO,
  DMFA_STREAM_INFO,
  DMFV_STREAM_INFO,
  ACCESS_INFO,
  STREAM_FORMAT_INFO,
};

// VIDEO_AU_CODE, after the access unit was confirmed.
struct video_au_info {
  uint8_t reserved_0[16];
  uint64_t dts;
  uint64_t pts;
};
static_assert(offsetof(video_au_info, dts) == 16 && offsetof(video_au_info, pts) == 24);

// AUDIO_AU_CODE, after the frame was confirmed.
struct audio_au_info {
  uint8_t reserved_0[8];
  uint64_t pts;
};
static_assert(offsetof(audio_au_info, pts) == 8);

enum enc_user_data_type : uint32_t {
  kUserDataRegistered = 1,     // ITU-T T.35 bytes for the frame's SEI. The library copies them at once.
  kUserDataHandedBack = 0x100  // Not read; the record comes back with the frame's access unit.
};

// Goes in with a frame. AUXINFO_USER_DATA, after VIDEO_AU_CODE, hands it back.
struct enc_user_data {
  uint32_t type;
  uint32_t size;
  void* data;
  uint32_t busy;  // Not 0 while the library holds the record.
  uint32_t reserved_20;
  uint32_t placement;  // Always kUserDataWithFrame.
  uint8_t reserved_28[60];
};
inline constexpr uint32_t kUserDataWithFrame = 2;
static_assert(sizeof(enc_user_data) == 88);
static_assert(offsetof(enc_user_data, data) == 8 && offsetof(enc_user_data, busy) == 16);
static_assert(offsetof(enc_user_data, placement) == 24);

// STATISTIC_INFO.
struct encode_stat_struct {
  uint32_t frames_incoming;
  uint32_t frames_encoded;
  uint8_t reserved_8[16];
  double average_bitrate;  // bit/s
  double average_speed;    // Frames per second.
  uint8_t reserved_40[112];
};
static_assert(sizeof(encode_stat_struct) == 152);
static_assert(offsetof(encode_stat_struct, average_bitrate) == 24 && offsetof(encode_stat_struct, average_speed) == 32);
