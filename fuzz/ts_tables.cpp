// Tables and descriptor loops: whatever is read must copy and write back. Lengths and CRCs are repaired.
#include <algorithm>
#include <cstdlib>

#include "mpegcore/BaseMpegParser.h"
#include "support/ts_builder.h"

namespace {

using namespace mpegcore;
using test::Bytes;

constexpr size_t kMaxSectionLength = 4095;

// Aborts even in builds where NDEBUG removes assert, so that the fuzzer sees a broken rule as a
// crash.
void require(bool condition) {
  if (!condition) std::abort();
}

template <VNDescriptorType Kind>
void check_descriptors(Bytes bytes) {
  VNDescriptorList list{Kind}, copy{Kind};
  BitReader reader{bytes.data(), bytes.size()};
  list.read(reader);
  list.copyTo(copy);
  for (const VNDescriptorList* each : {&list, &copy}) {
    Bytes output(each->getSize());
    BitWriter writer{output.data(), output.size()};
    require(each->write(writer) && writer.size() == output.size());
    // The loop may take less than the whole input, so the list and its copy are each compared with
    // only as many leading bytes as they wrote.
    require(output.size() <= bytes.size() && std::equal(output.begin(), output.end(), bytes.begin()));
  }
}

template <class Table>
void check_table(Bytes bytes) {
  // The last byte says how much follows the section, which its loops may run into.
  const size_t following = std::min<size_t>(bytes.back() % 16, bytes.size() - 3);
  // With 100 bytes ending in 0x25, 5 bytes follow and the section takes 95. With 5000 ending in
  // 0x02, the limit cuts it to 4094, and the append below adds the other 906.
  const size_t size = std::min(bytes.size() - following, kMaxSectionLength - 1);
  Bytes input = test::sealed({bytes.begin(), bytes.begin() + size});
  test::append(input, test::ByteView{bytes}.subspan(size));

  Table table{nullptr, 1024}, copy{nullptr, 1024};
  BitReader reader{input.data(), input.size()};
  if (!table.read(reader)) return;
  table.copyTo(&copy);
  table.RenderTable();
  copy.RenderTable();

  const size_t needed = 3 + table.calc_section_length();
  // A section larger than its buffer must leave data_size at 0, for the copy as well.
  require(table.data_size == (needed <= table.buffer_size ? needed : 0) && copy.data_size == table.data_size);
  require(std::equal(table.section_buffer, table.section_buffer + table.data_size, copy.section_buffer));
  BitReader again{table.section_buffer, table.data_size};
  require(table.data_size == 0 || copy.read(again));
}

constexpr void (*kChecks[])(Bytes) = {
    check_descriptors<TS>, check_descriptors<SCTE35>, check_table<CPAT>, check_table<CPMT>,
    check_table<CCAT>,     check_table<CTSDT>,        check_table<CNIT>, check_table<CBAT>,
    check_table<CSDT>,     check_table<CEIT>,         check_table<CTDT>, check_table<CTOT>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the check: 14 % 12 gives index 2, CPAT. At least 3 bytes remain for
  // check_table, which subtracts 3 from their number.
  if (size >= 4) kChecks[data[0] % std::size(kChecks)]({data + 1, data + size});
  return 0;
}
