// What this process uses of the machine.
#pragma once

#include <cstddef>

namespace test {

double resident_megabytes();
double cpu_seconds();
size_t open_descriptors();
size_t running_threads();

}  // namespace test
