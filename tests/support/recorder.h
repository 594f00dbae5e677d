// Files for stock pipelines to read, and a record of what leaves an element between flushes.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "support/test_pictures.h"

namespace test {

// A file of the test's own, gone with the object.
class ScratchFile {
 public:
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Fills the file with what `elements` end with, in gst-launch syntax. Throws when they fail.
  const ScratchFile& written_by(const std::string& elements) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Picture {
  GstClockTime pts;
  Planes planes;
};

// 8-bit 4:2:2 of a packed 4:2:2 or an I420 picture. The chroma lines of 4:2:0 are doubled, within each field of an
// interlaced picture, as the decoder library does it.
Planes planes_of(GstBuffer* buffer, GstCaps* caps);

// What leaves an element's source pad, one round for each flush.
class Recorder {
 public:
  Recorder(GstElement* element, bool keep_pictures);

  std::vector<std::vector<Picture>> rounds() const;
  static std::vector<GstClockTime> times_of(const std::vector<Picture>& round);

 private:
  GstPadProbeReturn record(GstPad* pad, GstPadProbeInfo* info);

  const bool keep_pictures_;
  mutable std::mutex mutex_;
  std::vector<std::vector<Picture>> rounds_{1};
};

}  // namespace test
