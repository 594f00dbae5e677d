// The interface of the Intel encoder core, and the record of one of its input surfaces.
#pragma once

#include <mfxvideo.h>

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "vn_codecs/vn_intel_codecs/VNEncoderMFXStatistics.h"
#include "vnsdk/VNImage.h"

// A surface, and all that the encoder may still read for as long as it keeps that surface locked.
struct sEncoderSurfaceCtrl {
  std::shared_ptr<mfxFrameSurface1> surface = std::make_shared<mfxFrameSurface1>();
  std::shared_ptr<mfxEncodeCtrl> ctrl = std::make_shared<mfxEncodeCtrl>();
  std::shared_ptr<mfxPayload> payload = std::make_shared<mfxPayload>();
  std::shared_ptr<std::array<mfxU8, 256>> payload_data = std::make_shared<std::array<mfxU8, 256>>();
  mfxPayload* payloads[1] = {};
  std::shared_ptr<mfxExtPictureTimingSEI> timing_sei = std::make_shared<mfxExtPictureTimingSEI>();
  mfxExtBuffer* ext_params[1] = {};
};

// Times are in a unit of the caller's choice and come back cut by less than 112 of them. Only with units of 100 ns
// does the Media SDK see its 90 kHz clock, and only then do the decode times mean anything.
class IVNVideoEncoderMFX {
 public:
  static constexpr int64_t kNoTime = -1;

  // The Media SDK's stamps are 9/1000 of the caller's units, taken without a sign and cut.
  static constexpr mfxU64 toStamp(int64_t time) { return 9 * static_cast<mfxU64>(time) / 1000; }
  static constexpr int64_t fromStamp(mfxU64 stamp) { return static_cast<int64_t>(stamp * 1000 / 9); }
  // The start that output made from a frame of `start` carries.
  static constexpr int64_t handedBack(int64_t start) { return start == kNoTime ? kNoTime : fromStamp(toStamp(start)); }

  virtual ~IVNVideoEncoderMFX() = default;

  // `callback` runs about once a millisecond on a thread of the core, and calls nothing but getEncodedData and
  // getStatistics. False when the core is running already.
  virtual bool start(int acceleration, std::function<void()> callback) = 0;
  // Drops the frames that are still inside. Harmless in any state.
  virtual void end() = 0;
  virtual bool reset() = 0;

  // Takes effect at the next start. `out` is not used.
  virtual bool setParam(const mfxVideoParam& in, mfxVideoParam& out) = 0;
  virtual bool getParam(mfxVideoParam& out) = 0;

  // These wait while all output is unread. False when the frame never reached the encoder.
  virtual bool addImageToEncodeAsync(bool keyframe, int64_t start, int64_t end, VNSDK::VNImage& image) = 0;
  // The caller has filled the surface of `record`, which is one of getBuffers().
  virtual bool addImageToEncodeAsync(bool keyframe, int64_t start, int64_t end, sEncoderSurfaceCtrl* record) = 0;
  virtual bool addClosedCaption(int64_t start, int64_t end, uint8_t* data, size_t size) = 0;
  // The oldest finished access unit. Its bytes stay valid until the next call, or until the core ends.
  virtual bool getEncodedData(int64_t& start, int64_t& end, int64_t& decodeStart, int64_t& decodeEnd, bool& keyframe,
                              unsigned char** data, uint64_t& size) = 0;

  // Takes a reading first. Any thread may call it.
  virtual VNEncoderMFXStatistics* getStatistics() = 0;
  virtual std::string getError() const = 0;
  virtual mfxVersion getVersion(int implementation) = 0;
  // Their pixels are valid until the core ends or restarts.
  virtual std::vector<std::shared_ptr<sEncoderSurfaceCtrl>> getBuffers() = 0;
  virtual void work_thread(std::future<void> stop) = 0;
};
