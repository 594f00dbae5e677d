// The interface behind an element's pointer property "statistics".
// Plug-ins implement it and the configuration library calls it, so the order of its virtual operations is fixed.
#pragma once

#include <string>
#include <utility>
#include <vector>

// (name, value) pairs in display order.
using statistics_items = std::vector<std::pair<std::string, std::string>>;

// The element owns the object and keeps it alive for as long as it lives itself.
class vn_base_statistics {
 public:
  virtual ~vn_base_statistics() = default;
  // May be called from any thread.
  virtual statistics_items get_items() const = 0;
};
