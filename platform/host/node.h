// An element of a graph together with its configurator from libvn_graph_config.
#pragma once

#include <gst/gst.h>

#include <map>
#include <memory>
#include <string>

#include "vn_graph_config/vn_graph_config.h"

namespace host {

// What an operator would change in a default document: parameter name to value.
using Edits = std::map<std::string, std::string>;

class Node {
 public:
  // Applies the edited default document of `key` to the element, which it borrows. Throws when that fails.
  // The encoders' documents come from the parameter files in the working directory.
  Node(const char* key, GstElement* element, const Edits& edits);

  statistics_items statistics() const { return configurator_->get_statistics(element_); }

 private:
  std::unique_ptr<vn_graph_config> configurator_;
  GstElement* element_;
};

}  // namespace host
