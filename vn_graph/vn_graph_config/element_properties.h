// Typed access to the properties of an element that this library knows only by their names.
// Values travel as GValues, so GLib converts or refuses one whose type is not the property's.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>

#include "gst_support/vn_base_statistics.h"

namespace vn_config {

// Also for enumerations, and for booleans, where every number but 0 is true.
void set_number(GstElement* element, const char* property, int32_t number);
void set_text(GstElement* element, const char* property, const std::string& text);
void clear_text(GstElement* element, const char* property);
void set_time(GstElement* element, const char* property, GstClockTime time);
// The element copies what it needs before this returns.
void set_pointer(GstElement* element, const char* property, void* pointer);

// G_TYPE_INVALID when the element is null or has no such property to read.
GType readable_type(GstElement* element, const char* property);

// Zero unless the property can be read and is of that type.
template <class T>
T read_property(GstElement* element, const char* property, GType type) {
  T value{};
  if (readable_type(element, property) == type) g_object_get(element, property, &value, nullptr);
  return value;
}

// The items of the object behind the property "statistics", if there is one.
statistics_items read_statistics(GstElement* element);

}  // namespace vn_config
