/*
 * Turns an H.264 byte stream into plain values that tests can compare. For pictures, libavcodec's
 * parser cuts the stream into access units, each is decoded, and every finished frame is copied
 * into an H264Picture, so that the results do not refer to the decoder's memory. The decoder may
 * hold frames back for reordering, which is why it is drained at the end. Units and SEI messages
 * take another path, through the SDK's unit reader, and need no decoding.
 */
#include "support/h264_reader.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "vnsdk/VNH264Units.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libavutil/video_enc_params.h>
}

namespace test {
namespace {

// Most of these libavcodec functions take the address of a pointer in order to null it. Here that
// clears just the parameter, which is enough, as the unique_ptr is done with it.
struct AvRelease {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
  void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
template <class T>
using AvOwned = std::unique_ptr<T, AvRelease>;

Bytes plane_of(const AVFrame& frame, int index) {
  const AVPixFmtDescriptor& format = *av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  const int width = index == 0 ? frame.width : frame.width >> format.log2_chroma_w;
  // Samples of more than 8 bits lose their low bits: at 10 bits the shift is 2, and 1023 becomes
  // 255.
  const int extra_bits = format.comp[index].depth - 8;
  Bytes plane(static_cast<size_t>(width) * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    int line = y;
    if (index != 0 && format.log2_chroma_h != 0) line = frame.interlaced_frame ? y / 4 * 2 + y % 2 : y / 2;
    // The line size counts bytes and may include padding, so the offset is applied before the cast
    // to 16-bit samples.
    const uint8_t* samples = frame.data[index] + line * frame.linesize[index];
    if (extra_bits == 0) {
      std::copy_n(samples, width, &plane[y * width]);
    } else {
      const auto* wide = reinterpret_cast<const uint16_t*>(samples);
      std::transform(wide, wide + width, &plane[y * width], [&](uint16_t sample) { return sample >> extra_bits; });
    }
  }
  return plane;
}

int mean_quantizer_of(const AVFrame& frame) {
  // The decoder attaches this because read_h264 asks for it in export_side_data. Without it the
  // mean is reported as 0.
  const AVFrameSideData* data = av_frame_get_side_data(&frame, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
  if (!data) return 0;
  auto* params = reinterpret_cast<AVVideoEncParams*>(data->data);
  int sum = 0;
  // Each block stores its difference from the frame's base quantizer. The mean is cut to a whole
  // number.
  for (unsigned i = 0; i < params->nb_blocks; ++i) sum += params->qp + av_video_enc_params_block(params, i)->delta_qp;
  return sum / static_cast<int>(params->nb_blocks);
}

H264Picture describe(const AVCodecContext& context, const AVFrame& frame) {
  H264Picture picture;
  picture.width = frame.width;
  picture.height = frame.height;
  picture.planes = {plane_of(frame, 0), plane_of(frame, 1), plane_of(frame, 2)};
  picture.type = av_get_picture_type_char(frame.pict_type);
  picture.key = frame.key_frame;
  if (frame.interlaced_frame) picture.scan = frame.top_field_first ? Scan::kTopFieldFirst : Scan::kBottomFieldFirst;
  picture.pixel_aspect = {frame.sample_aspect_ratio.num, frame.sample_aspect_ratio.den};
  // libavcodec keeps constraint flags above the low byte of the profile.
  picture.profile_idc = context.profile & 0xFF;
  picture.level_idc = context.level;
  picture.reference_frames = context.refs;
  picture.pixel_format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame.format));
  picture.colour_primaries = frame.color_primaries;
  picture.transfer_characteristics = frame.color_trc;
  picture.matrix_coefficients = frame.colorspace;
  picture.mean_quantizer = mean_quantizer_of(frame);
  if (const AVFrameSideData* afd = av_frame_get_side_data(&frame, AV_FRAME_DATA_AFD))
    picture.active_format = *afd->data;
  if (const AVFrameSideData* captions = av_frame_get_side_data(&frame, AV_FRAME_DATA_A53_CC)) {
    picture.captions.assign(captions->data, captions->data + captions->size);
  }
  return picture;
}

// A null packet drains the decoder.
void decode(AVCodecContext* context, const AVPacket* packet, std::vector<H264Picture>& pictures) {
  if (avcodec_send_packet(context, packet) < 0) throw std::runtime_error("an access unit does not decode");
  const AvOwned<AVFrame> frame{av_frame_alloc()};
  // One frame object serves all pictures: each receive call releases the former content, which
  // describe() has copied by then. The loop ends when the decoder wants more input or is fully
  // drained.
  while (avcodec_receive_frame(context, frame.get()) == 0) {
    if (frame->decode_error_flags) throw std::runtime_error("a picture is damaged");
    pictures.push_back(describe(*context, *frame));
  }
}

}  // namespace

std::vector<H264Picture> read_h264(std::span<const uint8_t> stream) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  const AvOwned<AVCodecContext> context{avcodec_alloc_context3(codec)};
  const AvOwned<AVCodecParserContext> parser{av_parser_init(codec->id)};
  const AvOwned<AVPacket> packet{av_packet_alloc()};
  context->thread_count = 1;
  // Makes the decoder report errors it detects instead of carrying on, so that damage reaches the
  // checks in decode().
  context->err_recognition = AV_EF_EXPLODE;
  context->export_side_data = AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) throw std::runtime_error("no H.264 decoder");

  // libavcodec may read beyond the end of its input, so the copy carries the zeroed padding it
  // demands.
  Bytes padded(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  std::copy(stream.begin(), stream.end(), padded.begin());
  std::vector<H264Picture> pictures;
  // The parser gives up the last access unit when it is called without bytes.
  for (size_t position = 0, left = 1; left != 0;) {
    // `left` starts at 1 merely to enter the loop. Once all bytes are consumed, one more round
    // runs with 0 bytes, and its pointer still lies inside the padding.
    left = stream.size() - position;
    position += av_parser_parse2(parser.get(), context.get(), &packet->data, &packet->size, &padded[position], left,
                                 AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    // The size is 0 while the parser has not yet seen a whole access unit.
    if (packet->size > 0) decode(context.get(), packet.get(), pictures);
  }
  decode(context.get(), nullptr, pictures);
  return pictures;
}

std::string types_of(const std::vector<H264Picture>& pictures) {
  std::string types;
  for (const H264Picture& picture : pictures) types += picture.type;
  return types;
}

std::vector<NalUnit> nal_units_of(std::span<const uint8_t> stream) {
  std::vector<NalUnit> units;
  VNSDK::H264UnitReader reader{stream};
  while (const std::optional<VNSDK::H264NalUnit> unit = reader.next()) {
    units.push_back({unit->type, unit->ref_idc, VNSDK::h264_payload(unit->escaped)});
  }
  return units;
}

std::vector<SeiMessage> sei_messages_of(std::span<const uint8_t> stream) {
  constexpr int kSeiUnit = 6;
  std::vector<SeiMessage> messages;
  for (const NalUnit& unit : nal_units_of(stream)) {
    if (unit.type != kSeiUnit) continue;
    // One SEI unit can carry several messages, which are kept in stream order.
    for (const auto& [type, payload] : VNSDK::h264_sei_messages(unit.payload)) {
      messages.push_back({type, Bytes{payload.begin(), payload.end()}});
    }
  }
  return messages;
}

}  // namespace test
