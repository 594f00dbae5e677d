/*
 * Captures what flows out of an element, for tests to compare. A pad probe hands each buffer to
 * record(), which runs on the streaming thread and appends its time, and on request its planes, to
 * the current round; a flush opens a new round. The mutex guards the rounds between that thread
 * and the test. ScratchFile supplies temporary files that a pipeline can fill.
 */
#include "support/recorder.h"

#include <gst/video/video.h>
#include <unistd.h>

#include <stdexcept>

namespace test {

ScratchFile::ScratchFile() {
  char name[] = "/tmp/vn-test-XXXXXX";
  const int descriptor = mkstemp(name);
  if (descriptor < 0) throw std::runtime_error("no scratch file");
  // Only the name is needed: the file stays, and filesink opens it again by path.
  close(descriptor);
  path_ = name;
}

ScratchFile::~ScratchFile() { unlink(path_.c_str()); }

const ScratchFile& ScratchFile::written_by(const std::string& elements) const {
  const std::string error = Pipeline{elements + " ! filesink location=" + path_}.play_to_end();
  if (!error.empty()) throw std::runtime_error(error);
  return *this;
}

Planes planes_of(GstBuffer* buffer, GstCaps* caps) {
  GstVideoInfo info;
  GstVideoFrame frame;
  // Caps that do not describe raw video, or a buffer that cannot be mapped, give empty planes.
  if (!gst_video_info_from_caps(&info, caps) || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return {};
  const int width = info.width, height = info.height;
  const auto row = [&](int plane, int y) {
    return static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane)) +
           y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
  };
  Planes planes;
  if (GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_I420) {
    const bool fields = GST_BUFFER_FLAG_IS_SET(buffer, GST_VIDEO_BUFFER_FLAG_INTERLACED);
    for (int y = 0; y < height; ++y) {
      planes.y.insert(planes.y.end(), row(0, y), row(0, y) + width);
      const int line = fields ? y / 4 * 2 + y % 2 : y / 2;
      planes.u.insert(planes.u.end(), row(1, line), row(1, line) + width / 2);
      planes.v.insert(planes.v.end(), row(2, line), row(2, line) + width / 2);
    }
  } else {
    Bytes packed;
    // Packed 4:2:2 takes two bytes per pixel. Copying row by row drops the padding that the stride
    // may add.
    for (int y = 0; y < height; ++y) packed.insert(packed.end(), row(0, y), row(0, y) + 2 * width);
    const Packing packing = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_UYVY ? Packing::kUyvy : Packing::kYuy2;
    planes = unpack({.packing = packing, .width = width, .height = height}, packed);
  }
  gst_video_frame_unmap(&frame);
  return planes;
}

Recorder::Recorder(GstElement* element, bool keep_pictures) : keep_pictures_(keep_pictures) {
  const vn_gst::PadPtr pad{gst_element_get_static_pad(element, "src")};
  // The probe holds a bare pointer to this object, so the recorder must outlive the data flow on
  // the pad. Flush events have to be asked for by their own flag, as the general event types leave
  // them out.
  gst_pad_add_probe(
      pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
      [](GstPad* probed, GstPadProbeInfo* info, gpointer self) {
        return static_cast<Recorder*>(self)->record(probed, info);
      },
      this, nullptr);
}

std::vector<std::vector<Picture>> Recorder::rounds() const {
  // Returns a copy made under the lock, since buffers may still be arriving.
  const std::lock_guard lock{mutex_};
  return rounds_;
}

std::vector<GstClockTime> Recorder::times_of(const std::vector<Picture>& round) {
  std::vector<GstClockTime> times;
  for (const Picture& picture : round) times.push_back(picture.pts);
  return times;
}

GstPadProbeReturn Recorder::record(GstPad* pad, GstPadProbeInfo* info) {
  const std::lock_guard lock{mutex_};
  if (!(info->type & GST_PAD_PROBE_TYPE_BUFFER)) {
    // Only the end of a flush starts a round; FLUSH_START passes without effect.
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) rounds_.emplace_back();
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  Picture picture{GST_BUFFER_PTS(buffer), {}};
  if (keep_pictures_) picture.planes = planes_of(buffer, vn_gst::CapsPtr{gst_pad_get_current_caps(pad)}.get());
  // Relies on there being at least one round at all times.
  rounds_.back().push_back(std::move(picture));
  return GST_PAD_PROBE_OK;
}

}  // namespace test
