// The configurator of one kind of graph node, and the entry point by which a host obtains it.
#pragma once

#include <gst/gst.h>

#include <string>

#include "gst_support/vn_base_statistics.h"

// A document is JSON text: an array of entries {"name", "params"}, whose parameters are objects of the strings "name",
// "value", "type" and "desc", with an optional "enum" array of {label: value} choices.
// Elements are only borrowed. Exceptions of nlohmann::json and of board discovery pass to the caller, and so does the
// std::runtime_error of an encoder's parameter file that cannot be read, which names the file.
// Hosts call through the virtual table, so the order of the operations is fixed.
class vn_graph_config {
 public:
  virtual ~vn_graph_config() = default;

  // The document with default values, for the boards, interfaces and XML files present now. The element may be null.
  virtual std::string get_default_config(GstElement* unused) = 0;

  // Sets the element's properties one by one; those set before a failure stay. False for a null element, a document
  // that is no array, a board channel that does not exist, and an AVC encoder that hands out no settings.
  virtual bool config(GstElement* unused, GstElement* element, const std::string& document) = 0;

  // A display name for the node that the document describes.
  virtual std::string get_name_from_config(const std::string& document) = 0;

  virtual statistics_items get_statistics(GstElement* element) = 0;
};

// A new configurator, which the caller deletes; null for a key that is null or unknown.
extern "C" vn_graph_config* create_factory(const char* key);
