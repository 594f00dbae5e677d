/*
 * Codes one event entry and converts its times. A start time is a day count, the Modified Julian
 * Date, above 24 bits of BCD hours, minutes and seconds; a duration is such a 24-bit group alone.
 * Both start time conversions work in UTC.
 */
#include "mpegcore/tables/EventInfo.h"

namespace mpegcore {
namespace {

// One nibble for each decimal digit: 45 becomes 4 << 4 | 5, which is 0x45.
unsigned to_bcd(unsigned value) { return value < 10 ? value : to_bcd(value / 10) << 4 | value % 10; }

// A nibble that is no decimal digit ends the number.
int from_bcd(uint8_t byte) {
  const int tens = byte >> 4;
  const int ones = byte & 0xF;
  // So 0xA5 gives 0, while 0x5A gives 5.
  if (tens > 9) return 0;
  return ones > 9 ? tens : 10 * tens + ones;
}

int64_t whole(double value) { return static_cast<int64_t>(value); }

}  // namespace

bool CEventInfo::read(BitReader& reader) {
  SyntaxReader io{reader, Reading::kLenient};
  syntax(io);
  return io.ok();
}

bool CEventInfo::write(BitWriter& writer) {
  SyntaxWriter io{writer};
  syntax(io);
  return io.ok();
}

void CEventInfo::copyTo(CEventInfo* destination) const {
  destination->event_id = event_id;
  destination->start_time = start_time;
  destination->duration = duration;
  destination->running_status = running_status;
  destination->free_CA_mode = free_CA_mode;
  // Emptied first, so that the copy replaces the descriptors where a table's copyTo would add to
  // them.
  destination->descriptors.clear();
  copy_descriptor_loop(descriptors, destination->descriptors_loop_length, destination->descriptors);
}

unsigned CEventInfo::time_to_duration(unsigned hours, unsigned minutes, unsigned seconds) {
  return (to_bcd(hours) << 16) + (to_bcd(minutes) << 8) + to_bcd(seconds);
}

unsigned CEventInfo::sec_to_duration(unsigned seconds) {
  // 3725 seconds are 1 h 2 min 5 s, coded as 0x010205.
  return time_to_duration(seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

// The letters and figures of both conversions are those of Annex C.
uint64_t CEventInfo::time_t_to_start_time(time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  const int month = utc.tm_mon + 1;
  // January and February count as months 13 and 14 of the year before. 1 January 1970 gives 14956
  // + 1 + 25202 + 428 = 40587.
  const double l = month <= 2 ? 1 : 0;
  const uint64_t mjd = 14956 + utc.tm_mday + whole((utc.tm_year - l) * 365.25) + whole((month + 1 + l * 12) * 30.6001);
  return (mjd << 24) + time_to_duration(utc.tm_hour, utc.tm_min, utc.tm_sec);
}

time_t CEventInfo::start_time_to_time_t(uint64_t coded_time) {
  const auto mjd = static_cast<int64_t>(coded_time >> 24);
  const int64_t y = whole((mjd - 15078.2) / 365.25);
  // m runs one ahead of the month, hence the 2 taken off for the zero-based tm_mon. Day 40587
  // gives y 69, m 14 and k 1: year 70, month 0, day 1.
  const int64_t m = whole((mjd - 14956.1 - whole(y * 365.25)) / 30.6001);
  const int k = m == 14 || m == 15 ? 1 : 0;

  std::tm utc{};
  utc.tm_year = static_cast<int>(y + k);
  utc.tm_mon = static_cast<int>(m - 2 - k * 12);
  utc.tm_mday = static_cast<int>(mjd - 14956 - whole(y * 365.25) - whole(m * 30.6001));
  utc.tm_hour = from_bcd(coded_time >> 16 & 0xFF);
  utc.tm_min = from_bcd(coded_time >> 8 & 0xFF);
  utc.tm_sec = from_bcd(coded_time & 0xFF);
  return timegm(&utc);
}

}  // namespace mpegcore
