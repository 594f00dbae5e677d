/*
 * Builds GObject parameter specs from table rows and carries property values between a GValue and
 * a 32-bit settings field. The two conversions mirror each other, each choosing the accessor by
 * the type that the GValue holds.
 */
#include "vn_mc_codecs/vn_mc_properties.h"

#include <cmath>

GParamSpec* create_param_spec(const char* name, const char* nick, const char* blurb,
                              const vn_mc_property_values& values, GParamFlags access) {
  // GLib keeps the pointers instead of copying the strings, so name, nick and blurb must outlive
  // the spec, as literals do.
  const auto flags = static_cast<GParamFlags>(access | G_PARAM_STATIC_STRINGS);
  const auto& [fundamental_type, minimum, maximum, default_value, get_type] = values;
  switch (fundamental_type) {
    case G_TYPE_BOOLEAN:
      return g_param_spec_boolean(name, nick, blurb, default_value, flags);
    case G_TYPE_INT:
      return g_param_spec_int(name, nick, blurb, minimum, maximum, default_value, flags);
    case G_TYPE_UINT:
      return g_param_spec_uint(name, nick, blurb, minimum, maximum, default_value, flags);
    case G_TYPE_UINT64:
      return g_param_spec_uint64(name, nick, blurb, minimum, maximum, default_value, flags);
    case G_TYPE_DOUBLE:  // Measurements, which have no upper bound.
      return g_param_spec_double(name, nick, blurb, minimum, HUGE_VAL, default_value, flags);
    case G_TYPE_ENUM:
      return g_param_spec_enum(name, nick, blurb, get_type(), default_value, flags);
    case G_TYPE_BOXED:
      return g_param_spec_boxed(name, nick, blurb, get_type(), flags);
    default:
      return g_param_spec_pointer(name, nick, blurb, flags);
  }
}

int32_t field_from_value(const GValue* value) {
  if (G_VALUE_HOLDS_BOOLEAN(value)) return g_value_get_boolean(value) != FALSE;
  if (G_VALUE_HOLDS_ENUM(value)) return g_value_get_enum(value);
  // Values above the signed range turn negative here and are restored by field_to_value:
  // 4294967295 is kept as -1. Types not tested for end at the int accessor, so a new one needs its
  // own line in both functions.
  if (G_VALUE_HOLDS_UINT(value)) return static_cast<int32_t>(g_value_get_uint(value));
  return g_value_get_int(value);
}

void field_to_value(int32_t field, GValue* value) {
  if (G_VALUE_HOLDS_BOOLEAN(value)) return g_value_set_boolean(value, field != 0);
  if (G_VALUE_HOLDS_ENUM(value)) return g_value_set_enum(value, field);
  if (G_VALUE_HOLDS_UINT(value)) return g_value_set_uint(value, field);
  g_value_set_int(value, field);
}
