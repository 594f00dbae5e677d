/*
 * Turns the bytes of a descriptor loop into objects and back. Reading looks up each descriptor's
 * tag in the class table for the list's type; the matched row's add lets that class read itself
 * and appends the result, while a tag with no row is kept as raw payload. Writing, sizing, finding
 * and copying then walk the list in stream order.
 */
#include "mpegcore/descriptors/vndescriptorlist.h"

#include <algorithm>
#include <optional>
#include <span>

#include "mpegcore/descriptors/dvb_component_descriptors.h"
#include "mpegcore/descriptors/dvb_event_descriptors.h"
#include "mpegcore/descriptors/dvb_service_descriptors.h"
#include "mpegcore/descriptors/mpeg_descriptors.h"
#include "mpegcore/descriptors/scte35_descriptors.h"

namespace mpegcore {
namespace {

// A row without tag_extension takes its tag whatever the payload holds. One with it also needs an
// equal first payload byte, so it has to stand before the general row of that tag, as
// T2_delivery_system_descriptor does before extension_descriptor.
struct DescriptorClass {
  bool (VNDescriptorList::*add)(BitReader&);
  uint8_t tag;
  std::optional<uint8_t> tag_extension;
};

template <class Descriptor>
constexpr DescriptorClass row(uint8_t tag = Descriptor::kTag, std::optional<uint8_t> tag_extension = {}) {
  return {&VNDescriptorList::add<Descriptor>, tag, tag_extension};
}

// The first row that matches holds.
constexpr DescriptorClass kTsClasses[] = {
    row<avail_descriptor>(),
    row<video_stream_descriptor>(),
    row<audio_stream_descriptor>(),
    row<CA_descriptor>(),
    row<ISO_639_language_descriptor>(),
    row<multiplex_buffer_utilization_descriptor>(),
    row<smoothing_buffer_descriptor>(),
    row<STD_descriptor>(),
    row<network_name_descriptor>(),
    row<service_list_descriptor>(),
    row<VBI_data_descriptor>(),
    row<teletext_descriptor>(teletext_descriptor::kVbiTag),
    row<bouquet_name_descriptor>(),
    row<service_descriptor>(),
    row<short_event_descriptor>(),
    row<extended_event_descriptor>(),
    row<stream_identifier_descriptor>(),
    row<parental_rating_descriptor>(),
    row<teletext_descriptor>(),
    row<local_time_offset_descriptor>(),
    row<subtitling_descriptor>(),
    row<ac3_descriptor>(),
    row<T2_delivery_system_descriptor>(extension_descriptor::kTag, T2_delivery_system_descriptor::kTagExtension),
    row<extension_descriptor>(),
    row<logical_channel_descriptor>(),
    row<cue_identifier_descriptor>(),
};

constexpr DescriptorClass kScte35Classes[] = {
    row<avail_descriptor>(),
    row<scte35_dtmf_descriptor>(),
    row<scte35_segmentation_descriptor>(),
};

bool add_uninterpreted(VNDescriptorList& list, BitReader& reader) {
  // Since add appends only after a successful read, back() below is the new descriptor. The
  // payload is copied from the reader's position, so that read has to stop right behind the
  // header.
  if (!list.add<base_descriptor>(reader)) return false;
  base_descriptor& descriptor = *list.descriptors.back();
  descriptor.payload.alloc(descriptor.descriptor_length, base_descriptor::kPayloadAlignment);
  std::copy_n(reader.current(), descriptor.descriptor_length, descriptor.payload.data());
  reader.skipBytes(descriptor.descriptor_length);
  return true;
}

bool read_loop(VNDescriptorList& list, BitReader& reader, std::span<const DescriptorClass> classes) {
  // A remainder no longer than a header is ignored, even if it is an empty descriptor.
  while (reader.bytesLeft() > base_descriptor::kHeaderSize) {
    const uint8_t tag = reader.current()[0];
    // The loop condition leaves at least one byte behind the header, so this peek stays within the
    // reader.
    const uint8_t first_byte = reader.current()[base_descriptor::kHeaderSize];
    const auto match = std::find_if(classes.begin(), classes.end(), [&](const DescriptorClass& candidate) {
      // An absent extension is replaced by first_byte itself, which makes the second test true.
      return candidate.tag == tag && candidate.tag_extension.value_or(first_byte) == first_byte;
    });
    // A failure ends the loop but leaves the descriptors already appended, and a lenient
    // SyntaxReader goes on with those.
    if (!(match == classes.end() ? add_uninterpreted(list, reader) : (list.*match->add)(reader))) return false;
  }
  return true;
}

}  // namespace

bool VNDescriptorList::read(BitReader& reader) {
  switch (type) {
    case TS:
      return readTS(reader);
    case SCTE35:
      return readSCTE35(reader);
  }
  return false;
}

bool VNDescriptorList::readTS(BitReader& reader) { return read_loop(*this, reader, kTsClasses); }
bool VNDescriptorList::readSCTE35(BitReader& reader) { return read_loop(*this, reader, kScte35Classes); }

bool VNDescriptorList::write(BitWriter& writer) const {
  bool complete = true;
  // The &= does not short-circuit, so descriptors after a failed one still get their write call.
  for (const auto& descriptor : descriptors) complete &= descriptor->write(writer);
  return complete;
}

unsigned VNDescriptorList::getSize() const {
  unsigned size = 0;
  // Counts the stored length fields, not the bytes that write would put out; CCrcTable::writeCrc
  // rejects a section where the two disagree.
  for (const auto& descriptor : descriptors) size += base_descriptor::kHeaderSize + descriptor->descriptor_length;
  return size;
}

std::shared_ptr<base_descriptor> VNDescriptorList::find(unsigned char tag) const {
  for (const auto& descriptor : descriptors) {
    if (descriptor->descriptor_tag == tag) return descriptor;
  }
  return nullptr;
}

void VNDescriptorList::copyTo(VNDescriptorList& destination) const {
  // Collecting the copies apart keeps the loop finite when the destination is this very list,
  // which would otherwise grow while it is walked.
  decltype(descriptors) copies;
  for (const auto& descriptor : descriptors) descriptor->copyTo(copies.emplace_back(descriptor->create()).get());
  destination.descriptors.splice(destination.descriptors.end(), copies);
}

}  // namespace mpegcore
