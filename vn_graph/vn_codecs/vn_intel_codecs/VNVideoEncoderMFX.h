// The Intel encoder core: one Media SDK encoding session, fed by its owner's thread and emptied by a work thread.
// VNVideoEncoderMFX.cpp has the session's life, VNVideoEncoderMFXFrames.cpp the way of the frames.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "vn_codecs/vn_intel_codecs/IVNVideoEncoderMFX.h"
#include "vn_codecs/vn_intel_codecs/SysMemFrameAllocator.h"
#include "vn_codecs/vn_intel_codecs/VNBitstream.h"
#include "vn_codecs/vn_intel_codecs/VNClosedCaption.h"
#include "vn_codecs/vn_intel_codecs/VNDropCounter.h"
#include "vn_codecs/vn_intel_codecs/VNPluginLoaderMFX.h"

// The MFX_FRAMETYPE_* of frame `index`, in display order, in a stream with only one IDR picture.
mfxU16 getFrameType(const mfxVideoParam& param, int index);

class VNVideoEncoderMFX : public IVNVideoEncoderMFX {
 public:
  VNVideoEncoderMFX();
  ~VNVideoEncoderMFX() override;

  bool start(int acceleration, std::function<void()> callback) override;
  void end() override;
  bool reset() override;
  bool setParam(const mfxVideoParam& in, mfxVideoParam& out) override;
  bool getParam(mfxVideoParam& out) override;
  bool addImageToEncodeAsync(bool keyframe, int64_t start, int64_t end, VNSDK::VNImage& image) override;
  bool addImageToEncodeAsync(bool keyframe, int64_t start, int64_t end, sEncoderSurfaceCtrl* record) override;
  bool addClosedCaption(int64_t start, int64_t end, uint8_t* data, size_t size) override;
  bool getEncodedData(int64_t& start, int64_t& end, int64_t& decodeStart, int64_t& decodeEnd, bool& keyframe,
                      unsigned char** data, uint64_t& size) override;
  VNEncoderMFXStatistics* getStatistics() override;
  std::string getError() const override;
  mfxVersion getVersion(int implementation) override;
  std::vector<std::shared_ptr<sEncoderSurfaceCtrl>> getBuffers() override;
  void work_thread(std::future<void> stop) override;

  // Returns when the callback has dealt with every frame that went in, or on a device error. `end` follows it.
  void drain();
  // While set, no frame is taken and nothing waits. Any thread may call these two.
  void setFlushing(bool flushing);
  bool isFlushing() const { return m_flushing; }

  // How many frames an access unit is decoded before it is shown, for the parameter set as the runtime took it.
  unsigned reorderingDepth() const;

  void clearParam();
  static void printVideoParam(const mfxVideoParam& param);
  // Gives the record's control a clock time stamp for `start`, which counts 100 ns.
  void fillPicTimingSEI(int64_t start, int64_t end, const std::shared_ptr<sEncoderSurfaceCtrl>& record,
                        mfxEncodeCtrl*& control);

 private:
  using SurfacePtr = std::shared_ptr<sEncoderSurfaceCtrl>;
  using BitstreamPtr = std::shared_ptr<VNBitstream>;
  enum class WhenShort { kGrow, kDropFrame };

  bool failed(int32_t status, const char* message);
  bool probe();
  bool openSession();
  bool loadPlugin();
  bool attachDisplay();
  bool createBuffers();
  bool createEncoder();
  bool openEncoder();
  void closeSession();
  void destroyBuffer();

  bool waitIsOver() const { return m_flushing || m_reset || m_pendingEnds > 0; }
  void wakeInput();
  bool waitForOutputBuffer();
  SurfacePtr waitForSurface();
  SurfacePtr getFreeSurface();

  bool beginFrame();
  BitstreamPtr outputBufferFor(const sEncoderSurfaceCtrl* record);
  static bool copyFrame(mfxFrameSurface1* surface, VNSDK::VNImage& image);
  void stampSurface(mfxFrameSurface1& surface, int64_t start) const;
  mfxEncodeCtrl* controlFor(sEncoderSurfaceCtrl& record, bool keyframe, int64_t start, int64_t end);
  void submit(sEncoderSurfaceCtrl& record, bool keyframe, int64_t start, int64_t end, const BitstreamPtr& output,
              WhenShort whenShort);
  mfxStatus encode(mfxEncodeCtrl* control, mfxFrameSurface1* surface, VNBitstream& output, WhenShort whenShort);
  void handleUnfinished(mfxStatus status);

  BitstreamPtr getFreeOutputBuffer();
  void addOutputBuffer(const BitstreamPtr& buffer);
  BitstreamPtr getUsedOutputBuffer();
  void releaseOutputBuffer();

  // The mutexes nest in the order in which they stand here. The work thread never takes the first.
  // Held for a whole submission with its waits, and for `start` and `end`. It guards what no other mutex does.
  mutable std::recursive_mutex m_inputMutex;
  mfxVersion m_mfxVersion;
  mfxIMPL m_mfxImpl = 0;
  int32_t m_nAcceleration = 0;
  mfxVideoParam m_mfxParam{};
  SysMemFrameAllocator m_allocator;
  mfxFrameAllocResponse m_mfxAllocResponse{};
  std::vector<SurfacePtr> m_surfaces;
  int64_t m_lastDuration = 0;
  VNDropCounter m_dropCounter{100, 5};
  VNClosedCaption m_closedCaption{60, 128};
  std::string m_error;
  std::function<void()> m_callback;
  std::shared_ptr<std::promise<void>> m_stopPromise;
  std::thread m_thread;

  // Keeps the readers of the statistics away from a session that is opening or closing.
  // The work thread needs no lock: it lives only while the session is open.
  std::mutex m_sessionMutex;
  mfxSession m_mfxSession = nullptr;
  VNPluginLoaderMFX m_pluginLoader;

  std::mutex m_outputMutex;
  std::condition_variable m_outputChanged;
  uint64_t m_outputCount = 0;
  std::list<BitstreamPtr> m_freeBuffers;
  std::list<BitstreamPtr> m_usedBuffers;  // In the order of submission.

  // These two belong to the caller of getEncodedData, and describe the head of m_usedBuffers.
  bool m_headIsLent = false;
  int m_headFailures = 0;

  std::atomic<int32_t> m_mfxStatus = MFX_ERR_UNKNOWN;
  std::atomic<bool> m_reset = false;  // The next frame restarts the core.
  std::atomic<bool> m_flushing = false;
  std::atomic<int> m_pendingEnds = 0;  // Calls of `end` that wait for m_inputMutex.
  VNEncoderMFXStatistics m_statistics;
};
