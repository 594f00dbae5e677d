// The stream that an encoder library writes into: each confirmed piece becomes a pool buffer for the element to push.
#pragma once

#include <gst/gst.h>

#include <deque>
#include <map>
#include <optional>
#include <string>

#include "gst_support/mapped_buffer.h"
#include "gst_support/output_pool.h"
#include "mc/bufstream.h"
#include "mc/encoder_reports.h"
#include "vn_mc_codecs/frame_meta.h"
#include "vnsdk/VNText.h"

// The names of the report ids, for diagnostics.
extern const std::map<uint32_t, std::string> dbg_aux_info_types;

// T has frame_encoded(BufferPtr) and, if it wants them, push_event(const frame_meta&), before the frame's output, and
// statitstic(encode_stat_struct).
// There is no lock: the library calls from one thread at a time, and its instance must be freed before this object.
template <class T>
class vn_mc_encoder_bufstream {
 public:
  vn_mc_encoder_bufstream(T* owner, vn_gst::PoolPtr pool) : owner_(owner), pool_(std::move(pool)) {
    const vn_gst::Owned<GstStructure> config{gst_buffer_pool_get_config(pool_.get())};
    gst_buffer_pool_config_get_params(config.get(), nullptr, &chunk_size_, nullptr, nullptr);

    record_.usable_bytes = usable_bytes;
    record_.request = request;
    record_.confirm = confirm;
    record_.copybytes = copybytes;
    record_.chunksize = chunksize;
    record_.auxinfo = auxinfo;
    record_.split = split;
    record_.done = done;
    record_.free = bufstream_free;
    record_.object = this;
  }
  vn_mc_encoder_bufstream(const vn_mc_encoder_bufstream&) = delete;
  vn_mc_encoder_bufstream& operator=(const vn_mc_encoder_bufstream&) = delete;

  bufstream* record() { return &record_; }

 private:
  static vn_mc_encoder_bufstream& object_of(bufstream* stream) {
    return *static_cast<vn_mc_encoder_bufstream*>(stream->object);
  }

  static uint8_t* request(bufstream* stream, uint32_t count) {
    vn_mc_encoder_bufstream& self = object_of(stream);
    if (!self.current_ && !self.make_current(vn_gst::get_free_buffer(self.pool_))) return nullptr;
    if (self.current_map_->size() < count &&
        !self.make_current(vn_gst::BufferPtr{gst_buffer_new_allocate(nullptr, count, nullptr)})) {
      return nullptr;
    }
    return self.current_map_->data();
  }

  static uint32_t confirm(bufstream* stream, uint32_t count) {
    vn_mc_encoder_bufstream& self = object_of(stream);
    if (!self.current_) {
      VNSDK::print_text("vnmcmuxer: vn_mc_encoder_bufstream<T>::confirm(uint32_t bytes)\n");
      return count;
    }
    const auto size = static_cast<uint32_t>(self.current_map_->size());
    self.current_map_.reset();
    if (size < count) {
      VNSDK::print_text("vnmcavcencoder: !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!! nBufSize(%u) < bytes(%u)\n", size, count);
    } else {
      gst_buffer_set_size(self.current_.get(), count);
    }
    self.queue_.push_back(std::move(self.current_));
    return count;
  }

  static uint32_t auxinfo(bufstream* stream, uint32_t, uint32_t id, void* info, uint32_t) {
    vn_mc_encoder_bufstream& self = object_of(stream);
    if (!info || !self.owner_) return 0;
    switch (id) {
      case VIDEO_AU_CODE:
        self.video_au_code(*static_cast<video_au_info*>(info));
        break;
      case AUDIO_AU_CODE:
        self.audio_au_code(*static_cast<audio_au_info*>(info));
        break;
      case AUXINFO_USER_DATA:
        self.auxinfo_user_data(*static_cast<enc_user_data*>(info));
        break;
      case STATISTIC_INFO:
        if constexpr (requires { &T::statitstic; }) self.owner_->statitstic(*static_cast<encode_stat_struct*>(info));
        break;
    }
    return 0;
  }

  static uint32_t chunksize(bufstream* stream) { return object_of(stream).chunk_size_; }
  static uint32_t copybytes(bufstream*, const uint8_t*, uint32_t) {
    GST_ERROR("copybytes() not implemented");
    return 0;
  }
  static uint32_t split(bufstream*) {
    GST_ERROR("split() not implemented");
    return 0;
  }
  static uint32_t usable_bytes(bufstream*) {
    GST_ERROR("usable_bytes() not implemented");
    return 0;
  }
  // The element ends and destroys the stream itself.
  static void done(bufstream*, int32_t) {}
  static void bufstream_free(bufstream*) {}

  bool make_current(vn_gst::BufferPtr buffer) {
    current_map_.reset();
    current_ = std::move(buffer);
    if (!current_map_.emplace(current_.get(), GST_MAP_WRITE)) current_.reset();
    return current_ != nullptr;
  }

  void video_au_code(const video_au_info& info) {
    if (queue_.empty()) {
      VNSDK::print_text("vn_mc_encoder_bufstream<T>::video_au_code(): m_listBuffers.empty()\n");
      return;
    }
    stamp_oldest(from_codec_ticks(info.pts), from_codec_ticks(info.dts));
  }

  void audio_au_code(const audio_au_info& info) {
    if (queue_.empty()) return;
    stamp_oldest(from_codec_ticks(info.pts), from_codec_ticks(info.pts));
    hand_over_oldest();
  }

  void auxinfo_user_data(const enc_user_data& user_data) {
    if (user_data.type != kUserDataHandedBack) return;
    if (queue_.empty()) {
      VNSDK::print_text("vn_mc_encoder_bufstream<T>::auxinfo_user_data: m_listBuffers.empty()\n");
      return;
    }
    frame_meta& meta = *static_cast<frame_meta*>(user_data.data);
    if constexpr (requires { &T::push_event; }) owner_->push_event(meta);

    const bool second_field = meta.interlaced && meta.pending_fields == 1;
    if (meta.interlaced && meta.pending_fields > 0) --meta.pending_fields;
    if (!GST_CLOCK_TIME_IS_VALID(meta.pts)) {
      // The library made up the times of this frame.
      stamp_oldest(GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE);
    } else if (second_field && GST_CLOCK_TIME_IS_VALID(meta.duration)) {
      const GstBuffer* oldest = queue_.front().get();
      stamp_oldest(GST_BUFFER_PTS(oldest) + meta.duration / 2, GST_BUFFER_DTS(oldest) + meta.duration / 2);
    }
    hand_over_oldest();
  }

  void stamp_oldest(GstClockTime pts, GstClockTime dts) {
    GST_BUFFER_PTS(queue_.front().get()) = pts;
    GST_BUFFER_DTS(queue_.front().get()) = dts;
  }

  void hand_over_oldest() {
    vn_gst::BufferPtr buffer = std::move(queue_.front());
    queue_.pop_front();
    owner_->frame_encoded(std::move(buffer));
  }

  T* owner_;
  guint chunk_size_ = 0;
  bufstream record_{};
  vn_gst::PoolPtr pool_;
  vn_gst::BufferPtr current_;            // Being written by the library.
  std::deque<vn_gst::BufferPtr> queue_;  // Confirmed, and waiting for their stamps and hand-over.
  std::optional<vn_gst::MappedBuffer> current_map_;
};
