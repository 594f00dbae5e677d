/*
 * Carries frames into the encoder and access units out of it. The input side waits for room, fills
 * or checks a surface, stamps it and submits it with the front buffer of m_freeBuffers, which
 * moves to m_usedBuffers once the encoder returns a sync point. The callback's getEncodedData
 * waits for the head of m_usedBuffers, lends out its bytes and gives the buffer back on its next
 * call. Errors on the input side restart the core directly, while those on the output side set
 * m_reset and leave the restart to the next frame.
 */
#include <glib.h>

#include <algorithm>
#include <limits>

#include "vn_codecs/vn_intel_codecs/VNVideoEncoderMFX.h"
#include "vnsdk/VNText.h"

using namespace std::chrono_literals;

namespace {

constexpr mfxU16 kIntraFrame = MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF;
constexpr mfxU16 kIdrFrame = kIntraFrame | MFX_FRAMETYPE_IDR;
constexpr mfxU8 kSeiRegisteredUserData = 4;
// TimeStamp is unsigned and DecodeTimeStamp is signed, so the marker is needed in both forms.
constexpr mfxU64 kUnknownStamp = MFX_TIMESTAMP_UNKNOWN;

// 25 pauses of 40 ms make a frame wait about one second for a surface.
constexpr int kSurfaceRetries = 25;
constexpr auto kSurfaceRetryPause = 40ms;
// When this runs out, the status is a warning. It does not count as a failure, and the same access
// unit is asked for again.
constexpr mfxU32 kSyncMilliseconds = 20;
// The input waits behind an access unit that does not finish, so one that fails this often counts as a device error.
constexpr int kMostSyncFailures = 500;

mfxU16 picStructOf(VNSDK::VNFieldOrder order) {
  switch (order) {
    case VNSDK::FIELD_UPPER_FIRST:
      return MFX_PICSTRUCT_FIELD_TFF;
    case VNSDK::FIELD_LOWER_FIRST:
      return MFX_PICSTRUCT_FIELD_BFF;
    case VNSDK::FIELD_UPPER_ONLY:
      return MFX_PICSTRUCT_FIELD_TOP;
    case VNSDK::FIELD_LOWER_ONLY:
      return MFX_PICSTRUCT_FIELD_BOTTOM;
    default:
      return MFX_PICSTRUCT_PROGRESSIVE;
  }
}

// Whether the encoder took the frame. A warning leaves that open, unless it comes with a sync point.
bool isAccepted(mfxStatus status, mfxSyncPoint sync) {
  // MFX_ERR_MORE_DATA is normal: the encoder keeps the frame, for instance to reorder B-frames,
  // and has no output for it yet.
  return status == MFX_ERR_NONE || status == MFX_ERR_MORE_DATA || status == MFX_ERR_INCOMPATIBLE_VIDEO_PARAM ||
         (status > MFX_ERR_NONE && sync);
}

bool doubleCapacity(VNBitstream& buffer) try {
  // Zero would stay zero, and anything above half the range would overflow. `allocate` leaves the
  // duration alone, so the value that `submit` or `drain` has set survives the growth.
  if (buffer.bs.MaxLength == 0 || buffer.bs.MaxLength > std::numeric_limits<mfxU32>::max() / 2) return false;
  buffer.allocate(2 * buffer.bs.MaxLength);
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

}  // namespace

bool VNVideoEncoderMFX::addImageToEncodeAsync(bool keyframe, int64_t start, int64_t end, VNSDK::VNImage& image) {
  const std::lock_guard input{m_inputMutex};
  if (!beginFrame()) return false;
  // The surface is chosen after beginFrame, because a restart in there replaces all of them.
  const SurfacePtr record = waitForSurface();
  const BitstreamPtr output = outputBufferFor(record.get());
  // A missing surface makes outputBufferFor return null, so the record is not touched here unless
  // it exists.
  if (!output || !copyFrame(record->surface.get(), image)) return false;

  mfxFrameSurface1& surface = *record->surface;
  // This replaces the whole Info, so the image's own aspect ratio and field order must be set
  // after it.
  stampSurface(surface, start);
  surface.Info.AspectRatioW = image.size.sar().num;
  surface.Info.AspectRatioH = image.size.sar().den;
  surface.Info.PicStruct = picStructOf(image.fieldOrder);
  submit(*record, keyframe, start, end, output, WhenShort::kGrow);
  // True says that the frame was handed over. If the encoder refuses it, `submit` has dropped it
  // or restarted the core.
  return true;
}

bool VNVideoEncoderMFX::addImageToEncodeAsync(bool keyframe, int64_t start, int64_t end, sEncoderSurfaceCtrl* record) {
  const std::lock_guard input{m_inputMutex};
  if (!beginFrame()) return false;
  // A restart, the one just now included, frees the records and their pixels.
  const bool current =
      std::any_of(m_surfaces.begin(), m_surfaces.end(), [&](auto& own) { return own.get() == record; });
  // The pointer is only compared, never followed, until it is known to be one of the present
  // records. The pixels are already in its surface, so nothing is copied.
  const BitstreamPtr output = outputBufferFor(current ? record : nullptr);
  if (!output) return false;
  stampSurface(*record->surface, start);
  submit(*record, keyframe, start, end, output, WhenShort::kDropFrame);
  return true;
}

bool VNVideoEncoderMFX::addClosedCaption(int64_t start, int64_t end, uint8_t* data, size_t size) {
  const std::lock_guard input{m_inputMutex};
  // A payload can have up to 116 bytes here, as the entries hold 128 and the wrapping takes 12.
  return m_closedCaption.add(start, end, data, size);
}

void VNVideoEncoderMFX::drain() {
  const std::lock_guard input{m_inputMutex};
  // Without the work thread nobody would empty m_usedBuffers, and the wait below would not end.
  if (!m_thread.joinable()) return;

  // An encoder that answers without a sync point has nothing left, or has failed.
  while (waitForOutputBuffer()) {
    // The buffer stays at the front of the free list until addOutputBuffer, so leaving the loop
    // early loses nothing.
    const BitstreamPtr output = getFreeOutputBuffer();
    output->duration = m_lastDuration;
    if (!isAccepted(encode(nullptr, nullptr, *output, WhenShort::kGrow), output->sync) || !output->sync) break;
    addOutputBuffer(output);
  }
  {
    std::unique_lock output{m_outputMutex};
    // A unit leaves the list only when the callback comes back for the next one, so an empty list
    // means that the last has been dealt with.
    m_outputChanged.wait(output, [this] { return m_usedBuffers.empty() || waitIsOver(); });
  }
  getStatistics();  // The counts would go with the session.
}

void VNVideoEncoderMFX::setFlushing(bool flushing) {
  m_flushing = flushing;
  wakeInput();
}

// Passing through the mutex puts a change of waitIsOver() before a waiter's test or behind the start of its wait.
void VNVideoEncoderMFX::wakeInput() {
  const std::lock_guard output{m_outputMutex};
  m_outputChanged.notify_all();
}

bool VNVideoEncoderMFX::waitForOutputBuffer() {
  std::unique_lock output{m_outputMutex};
  // With m_outputCount at 0, after a start that failed for example, no buffer can come back, so
  // waiting would be endless.
  m_outputChanged.wait(output, [this] { return !m_freeBuffers.empty() || m_outputCount == 0 || waitIsOver(); });
  return !m_freeBuffers.empty() && !waitIsOver();
}

VNVideoEncoderMFX::SurfacePtr VNVideoEncoderMFX::waitForSurface() {
  SurfacePtr record = getFreeSurface();
  if (!record) VNSDK::print_text("MFX Video: auto pSurface = getFreeSurface().\n");
  for (int retry = 0; !record && retry < kSurfaceRetries; ++retry) {
    std::unique_lock output{m_outputMutex};
    // The runtime unlocks surfaces without notifying anyone, so they have to be polled. The
    // condition variable serves to cut the pause short on a flush, a restart or an end.
    if (m_outputChanged.wait_for(output, kSurfaceRetryPause, [this] { return waitIsOver(); })) break;
    record = getFreeSurface();
  }
  return record;
}

// The runtime's threads unlock a surface when they are done with it.
VNVideoEncoderMFX::SurfacePtr VNVideoEncoderMFX::getFreeSurface() {
  for (const SurfacePtr& record : m_surfaces) {
    // Returning a record does not reserve it. It looks free until the encoder locks it, so
    // m_inputMutex must be held from here to the submission.
    if (std::atomic_ref{record->surface->Data.Locked} == 0) return record;
  }
  return nullptr;
}

// Makes room for a frame and sees to a pending restart. False when the frame is not wanted any more.
bool VNVideoEncoderMFX::beginFrame() {
  // The result is ignored on purpose: it is also false when a restart is due or no buffers exist,
  // and both are dealt with later.
  waitForOutputBuffer();
  if (m_flushing || m_pendingEnds > 0) return false;
  if (m_reset) reset();
  // Comes after the restart, which clears the counter.
  m_dropCounter.startFrame();
  return true;
}

// Null, with the reason printed, when the frame cannot be submitted.
VNVideoEncoderMFX::BitstreamPtr VNVideoEncoderMFX::outputBufferFor(const sEncoderSurfaceCtrl* record) {
  BitstreamPtr output = getFreeOutputBuffer();
  if (output && record) return output;
  VNSDK::print_text(output ? "MFX Video: Error, No free input surfaces!\n"
                           : "MFX Video: Error, No free output buffer!\n");
  return nullptr;
}

bool VNVideoEncoderMFX::copyFrame(mfxFrameSurface1* surface, VNSDK::VNImage& image) {
  // A larger image would be written past the surface.
  if (image.size.width > surface->Info.Width || image.size.height > surface->Info.Height) return false;
  const mfxFrameData& data = surface->Data;
  // The pitch is split into two 16-bit halves: a high half of 1 and a low half of 0 give 65536.
  // Both NV12 planes share it.
  const int pitch = data.PitchHigh << 16 | data.PitchLow;
  unsigned char* const planes[VNSDK::kMaxPlanes] = {data.Y, data.UV};
  const int strides[VNSDK::kMaxPlanes] = {pitch, pitch};
  VNSDK::VNImage destination{planes, strides, image.size, image.fieldOrder, VNSDK::FMT_NV12};
  image.convertToFormat(&destination);
  return true;
}

void VNVideoEncoderMFX::stampSurface(mfxFrameSurface1& surface, int64_t start) const {
  surface.Data.DataFlag = MFX_FRAMEDATA_ORIGINAL_TIMESTAMP;
  surface.Data.TimeStamp = start == kNoTime ? kUnknownStamp : toStamp(start);
  surface.Info = m_mfxParam.mfx.FrameInfo;
}

// Null for a frame that needs no control.
mfxEncodeCtrl* VNVideoEncoderMFX::controlFor(sEncoderSurfaceCtrl& record, bool keyframe, int64_t start, int64_t end) {
  // The record is used again and again, so what an earlier frame left in its control must go.
  mfxEncodeCtrl& control = *record.ctrl = {};
  if (keyframe) control.FrameType = kIdrFrame;

  const uint8_t* caption = nullptr;
  size_t size = 0;
  if (!m_closedCaption.get(start, end, &caption, size)) return keyframe ? &control : nullptr;

  // The bytes are copied into the record because the caption entry can be overwritten by the next
  // `add` while the encoder still holds the frame. Two caption bytes become 14 when wrapped, so
  // message[1] is 14, BufSize 16 and NumBit 128. The size has to fit into one byte below 255,
  // which entries of 128 bytes ensure.
  auto& message = *record.payload_data;
  message[0] = kSeiRegisteredUserData;
  message[1] = size;
  std::copy_n(caption, size, &message[2]);
  mfxPayload& payload = *record.payload = {};
  payload.Type = kSeiRegisteredUserData;
  payload.BufSize = size + 2;
  payload.NumBit = 8 * payload.BufSize;
  payload.Data = message.data();
  record.payloads[0] = &payload;
  control.Payload = record.payloads;
  control.NumPayload = 1;
  return &control;
}

void VNVideoEncoderMFX::submit(sEncoderSurfaceCtrl& record, bool keyframe, int64_t start, int64_t end,
                               const BitstreamPtr& output, WhenShort whenShort) {
  // m_lastDuration is kept for `drain`, which submits without a frame of its own.
  output->duration = m_lastDuration = end - start;
  const mfxStatus status = encode(controlFor(record, keyframe, start, end), record.surface.get(), *output, whenShort);
  if (isAccepted(status, output->sync)) {
    // Without a sync point the buffer stays at the front of the free list and serves the next
    // frame.
    if (output->sync) addOutputBuffer(output);
    m_dropCounter.stopFrame();
    return;
  }

  // The refused buffer is still the first free one, so the next frame must find it empty.
  output->clear();
  if (status == MFX_ERR_MORE_BITSTREAM) return;
  m_mfxStatus = status;
  // A caller that chose kDropFrame loses just this frame when the buffer is too small. Other
  // errors restart the core, whereas a warning only drops the frame. The restart destroys the
  // surfaces, so nothing after it may use `record`.
  const bool onlyShort = status == MFX_ERR_NOT_ENOUGH_BUFFER && whenShort == WhenShort::kDropFrame;
  if (status < MFX_ERR_NONE && !onlyShort) reset();
}

// Repeats the call while the device is busy or the buffer can grow.
mfxStatus VNVideoEncoderMFX::encode(mfxEncodeCtrl* control, mfxFrameSurface1* surface, VNBitstream& output,
                                    WhenShort whenShort) {
  for (;;) {
    const mfxStatus status = MFXVideoENCODE_EncodeFrameAsync(m_mfxSession, control, surface, &output.bs, &output.sync);
    // The runtime has not taken the frame, so the same call can be repeated. When the wait is
    // over, the warning goes back to `submit`, which drops the frame.
    if (status == MFX_WRN_DEVICE_BUSY && !waitIsOver()) {
      std::this_thread::sleep_for(1us);
    } else if (status == MFX_ERR_NOT_ENOUGH_BUFFER && whenShort == WhenShort::kGrow && doubleCapacity(output)) {
      m_mfxStatus = status;
    } else {
      return status;
    }
  }
}

bool VNVideoEncoderMFX::getEncodedData(int64_t& start, int64_t& end, int64_t& decodeStart, int64_t& decodeEnd,
                                       bool& keyframe, unsigned char** data, uint64_t& size) {
  // The bytes given out by the previous call are valid up to this point. Only one thread may call
  // this, since the two head members have no lock.
  if (m_headIsLent) releaseOutputBuffer();
  const BitstreamPtr output = m_reset ? nullptr : getUsedOutputBuffer();
  if (!output) return false;
  if (const mfxStatus status = MFXVideoCORE_SyncOperation(m_mfxSession, output->sync, kSyncMilliseconds)) {
    handleUnfinished(status);
    return false;
  }

  const mfxBitstream& bs = output->bs;
  // An unknown time must stay unknown and not turn into a number by adding the duration.
  const auto endOf = [&](int64_t time) { return time == kNoTime ? kNoTime : time + output->duration; };
  start = bs.TimeStamp == kUnknownStamp ? kNoTime : fromStamp(bs.TimeStamp);
  end = endOf(start);
  // Multiplied without a sign, because a runtime may derive any value from a stamp that is not in its units.
  const auto decodeProduct = static_cast<int64_t>(static_cast<mfxU64>(bs.DecodeTimeStamp) * 1000);
  // Stamps count 1/90000 s and the result counts 100 ns, so one tick is 1000/9: 3000 ticks give
  // 333333, and -3000 give -333333.
  decodeStart = bs.DecodeTimeStamp == MFX_TIMESTAMP_UNKNOWN ? kNoTime : decodeProduct / 9;
  decodeEnd = endOf(decodeStart);
  keyframe = bs.FrameType & (MFX_FRAMETYPE_I | MFX_FRAMETYPE_IDR);
  *data = bs.Data + bs.DataOffset;
  size = bs.DataLength;
  m_headIsLent = true;
  return true;
}

// Deals with a status other than success for the oldest access unit. Unless that is dropped, it is asked for again.
void VNVideoEncoderMFX::handleUnfinished(mfxStatus status) {
  // An aborted unit is given up and its buffer reused, while the session goes on.
  if (status == MFX_ERR_ABORTED) {
    VNSDK::print_text("MFX Video: MFXVideoCORE_SyncOperation() = MFX_ERR_ABORTED\n");
    releaseOutputBuffer();
  } else if (status == MFX_ERR_DEVICE_LOST || status == MFX_ERR_DEVICE_FAILED ||
             (status < MFX_ERR_NONE && ++m_headFailures == kMostSyncFailures)) {
    failed(status, "MFX Video: MFXVideoCORE_SyncOperation() = %d\n");
    // The restart is left to the input side, because `end` would have to join the thread that runs
    // this. The wake-up frees an input that waits for a buffer.
    m_reset = true;
    wakeInput();
  }
}

VNVideoEncoderMFX::BitstreamPtr VNVideoEncoderMFX::getFreeOutputBuffer() {
  const std::lock_guard output{m_outputMutex};
  // This only looks at the front. Released buffers are added at the back, so the same buffer stays
  // in front until addOutputBuffer moves it.
  return m_freeBuffers.empty() ? nullptr : m_freeBuffers.front();
}

// `buffer` is the one that getFreeOutputBuffer gave.
void VNVideoEncoderMFX::addOutputBuffer(const BitstreamPtr& buffer) {
  const std::lock_guard output{m_outputMutex};
  m_usedBuffers.push_back(buffer);
  m_freeBuffers.pop_front();
}

VNVideoEncoderMFX::BitstreamPtr VNVideoEncoderMFX::getUsedOutputBuffer() {
  const std::lock_guard output{m_outputMutex};
  // The head stays in the list while it is read, so that `drain` keeps waiting for it.
  return m_usedBuffers.empty() ? nullptr : m_usedBuffers.front();
}

void VNVideoEncoderMFX::releaseOutputBuffer() {
  const std::lock_guard output{m_outputMutex};
  // The encoder appends behind the data that is already there, so offset and length must be zero
  // before the buffer is used again. The list must not be empty here.
  m_usedBuffers.front()->clear();
  m_freeBuffers.splice(m_freeBuffers.end(), m_usedBuffers, m_usedBuffers.begin());
  m_headIsLent = false;
  m_headFailures = 0;
  m_outputChanged.notify_all();
}

void VNVideoEncoderMFX::fillPicTimingSEI(int64_t start, int64_t, const SurfacePtr& record, mfxEncodeCtrl*& control) {
  constexpr int64_t kSecond = 10'000'000;
  const std::lock_guard input{m_inputMutex};
  const mfxFrameInfo& frame = m_mfxParam.mfx.FrameInfo;
  const int64_t seconds = start / kSecond;

  mfxExtPictureTimingSEI& sei = *record->timing_sei = {};
  sei.Header = {MFX_EXTBUFF_PICTURE_TIMING_SEI, sizeof sei};
  auto& clock = sei.TimeStamp[0];
  clock.ClockTimestampFlag = clock.NuitFieldBasedFlag = clock.CountingType = clock.SecondsFlag = 1;
  // At 30 frames per second, a start of 36615000000 is 3661.5 s: the rest of 5000000 gives frame
  // 15, and the clock shows 01:01:01 with that frame. A zero denominator leaves the frame number
  // at 0.
  if (frame.FrameRateExtD != 0) clock.NFrames = start % kSecond * frame.FrameRateExtN / (frame.FrameRateExtD * kSecond);
  clock.SecondsValue = seconds % 60;
  clock.MinutesValue = seconds / 60 % 60;
  clock.HoursValue = seconds / 3600 % 24;
  clock.HoursFlag = clock.HoursValue != 0;
  // Hours can only be sent together with minutes, so at 01:00:05 the minutes are flagged although
  // they are zero.
  clock.MinutesFlag = clock.HoursFlag || clock.MinutesValue != 0;
  sei.TimeStamp[1] = sei.TimeStamp[2] = clock;

  // The control points into the record, so the record has to live until the encoder is done with
  // the frame.
  record->ext_params[0] = &sei.Header;
  control = record->ctrl.get();
  control->ExtParam = record->ext_params;
  control->NumExtParam = 1;
}

mfxU16 getFrameType(const mfxVideoParam& param, int index) {
  const int gopSize = param.mfx.GopPicSize;
  const int distance = param.mfx.GopRefDist;
  if (index == 0) return kIdrFrame;
  // A GopPicSize of 0 means a group without end, in which only frame 0 is intra.
  const int position = gopSize != 0 ? index % gopSize : index;
  if (position == 0) return kIntraFrame;
  // With a GopRefDist of 3, positions 1 and 2 are B and 3 is P, since (3 - 1) % 3 = 2. Testing for
  // a distance of 0 or 1 first makes all of these frames P and avoids a division by zero.
  const bool predicted = distance <= 1 || (position - 1) % distance == distance - 1;
  return predicted ? MFX_FRAMETYPE_P | MFX_FRAMETYPE_REF : MFX_FRAMETYPE_B;
}
