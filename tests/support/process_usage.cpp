/*
 * Reads the process's memory, processor time, descriptors and threads from /proc and the C clock.
 */
#include "support/process_usage.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace test {
namespace {

// For /proc/self/fd the count includes the descriptor that the iteration itself holds open.
size_t entries_in(const char* directory) {
  return std::distance(std::filesystem::directory_iterator{directory}, std::filesystem::directory_iterator{});
}

}  // namespace

double resident_megabytes() {
  double total_pages = 0, resident_pages = 0;
  std::ifstream{"/proc/self/statm"} >> total_pages >> resident_pages;
  // The file counts pages: 25000 pages of 4096 bytes give 102.4.
  return resident_pages * getpagesize() / 1e6;
}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
size_t open_descriptors() { return entries_in("/proc/self/fd"); }
size_t running_threads() { return entries_in("/proc/self/task"); }

}  // namespace test
