/*
 * Carries parameters from a document to an element by way of Binding tables. apply_document parses
 * the text and passes each entry to apply_entry, which reads the parameters of the entry with the
 * wanted name and hands them to apply_parameter, where the table row picks the conversion. A false
 * from a conversion travels back up and ends the walk. What was set before that stays set.
 */
#include "vn_graph_config/property_bindings.h"

#include "vn_graph_config/element_properties.h"
#include "vn_graph_config/vn_config_tools.h"

namespace vn_config {
namespace {

bool set_channel(GstElement* element, const std::string& channel, const char* video, const char* sound) {
  std::pair<std::string, std::string> devices;
  // The lookup comes before the first set_text, so an unknown channel leaves both properties as
  // they were.
  if (!find_v4l2_alsa_by_name(channel, devices)) return false;
  set_text(element, video, devices.first);
  // `sound` is null for as_channel, which sets the video node alone.
  if (sound) set_text(element, sound, devices.second);
  return true;
}

}  // namespace

bool as_text(GstElement* element, const char* property, const std::string& value) {
  set_text(element, property, value);
  return true;
}

bool as_number(GstElement* element, const char* property, const std::string& value) {
  set_number(element, property, to_number(value));
  return true;
}

bool as_channel(GstElement* element, const char* property, const std::string& value) {
  return set_channel(element, value, property, nullptr);
}

bool as_channel_with_sound(GstElement* element, const char* property, const std::string& value) {
  return set_channel(element, value, property, "alsa");
}

bool apply_parameter(GstElement* element, const Parameter& parameter, std::span<const Binding> bindings) {
  // The first row with the name wins. No row at all counts as success, so a document may hold
  // parameters that this element does not know.
  const Binding* binding = find_row(bindings, parameter.name);
  return !binding || binding->apply(element, binding->property, parameter.value);
}

bool apply_entry(GstElement* element, const Json& entry, std::string_view name, std::span<const Binding> bindings) {
  for (const Json& param : params_of(entry, name)) {
    if (!apply_parameter(element, read_parameter(param), bindings)) return false;
  }
  return true;
}

bool apply_document(GstElement* element, const std::string& text, std::string_view entry_name,
                    std::span<const Binding> bindings) {
  if (!element) return false;
  // Must come before parsing, which throws on an empty text.
  if (text.empty()) return true;
  const Json document = parse_document(text);
  if (!document.is_array()) return false;

  for (const Json& entry : document) {
    if (!apply_entry(element, entry, entry_name, bindings)) return false;
  }
  return true;
}

}  // namespace vn_config
