/*
 * Moves values between C++ types and GObject properties. The setters all go through set_value,
 * which wraps the content in a GValue of a stated type, and they need a valid element. The reading
 * side first asks readable_type, so a null element or an absent property gives an empty result
 * instead of a GLib warning.
 */
#include "vn_graph_config/element_properties.h"

namespace vn_config {
namespace {

// `type` and `store` must belong together, as G_TYPE_INT and g_value_set_int do. g_value_init
// returns the value it was given, which is why it can be passed straight to `store`. The final
// unset releases what the value holds, such as the copy that g_value_set_string makes.
template <class T>
void set_value(GstElement* element, const char* property, GType type, void (*store)(GValue*, T), T content) {
  GValue value = G_VALUE_INIT;
  store(g_value_init(&value, type), content);
  g_object_set_property(G_OBJECT(element), property, &value);
  g_value_unset(&value);
}

}  // namespace

void set_number(GstElement* element, const char* property, int32_t number) {
  set_value(element, property, G_TYPE_INT, g_value_set_int, number);
}

void set_text(GstElement* element, const char* property, const std::string& text) {
  set_value(element, property, G_TYPE_STRING, g_value_set_string, text.c_str());
}

void clear_text(GstElement* element, const char* property) {
  // T is named because it cannot be deduced from nullptr. The property receives a null string,
  // which differs from the "" that set_text would give.
  set_value<const char*>(element, property, G_TYPE_STRING, g_value_set_string, nullptr);
}

void set_time(GstElement* element, const char* property, GstClockTime time) {
  set_value(element, property, G_TYPE_UINT64, g_value_set_uint64, time);
}

void set_pointer(GstElement* element, const char* property, void* pointer) {
  set_value(element, property, G_TYPE_POINTER, g_value_set_pointer, pointer);
}

GType readable_type(GstElement* element, const char* property) {
  const GParamSpec* found = element ? g_object_class_find_property(G_OBJECT_GET_CLASS(element), property) : nullptr;
  // This is the property's declared type, and read_property compares it for equality, so a
  // property of a derived or convertible type is not read.
  return found && (found->flags & G_PARAM_READABLE) ? found->value_type : G_TYPE_INVALID;
}

statistics_items read_statistics(GstElement* element) {
  // Null both when the property is unsuitable and when the element has no statistics object yet;
  // either way the list is empty.
  const auto* statistics = read_property<const vn_base_statistics*>(element, "statistics", G_TYPE_POINTER);
  return statistics ? statistics->get_items() : statistics_items{};
}

}  // namespace vn_config
