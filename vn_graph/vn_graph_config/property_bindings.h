// Tables that say which property of an element each parameter of a document goes to.
#pragma once

#include <gst/gst.h>

#include <span>
#include <string>
#include <string_view>

#include "vn_graph_config/edited_document.h"

namespace vn_config {

struct Binding {
  std::string_view parameter;
  const char* property;
  // False ends the walk through the document.
  bool (*apply)(GstElement* element, const char* property, const std::string& value);
};

bool as_text(GstElement* element, const char* property, const std::string& value);
bool as_number(GstElement* element, const char* property, const std::string& value);
// The value names a board channel, whose V4L2 node the property gets. False when there is no such channel.
bool as_channel(GstElement* element, const char* property, const std::string& value);
// The same, and "alsa" gets the channel's sound device.
bool as_channel_with_sound(GstElement* element, const char* property, const std::string& value);

// A parameter without a binding, and an entry of another name, are ignored.
bool apply_parameter(GstElement* element, const Parameter& parameter, std::span<const Binding> bindings);
bool apply_entry(GstElement* element, const Json& entry, std::string_view name, std::span<const Binding> bindings);

// All of vn_graph_config::config for a node that needs nothing but bindings. An empty text sets nothing.
bool apply_document(GstElement* element, const std::string& text, std::string_view entry_name,
                    std::span<const Binding> bindings);

}  // namespace vn_config
