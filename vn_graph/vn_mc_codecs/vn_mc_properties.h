// An encoder's properties as the rows of a table, most of which stand for one field of the library's settings.
#pragma once

#include <glib-object.h>

#include <cstdint>

struct vn_mc_property_values {
  GType fundamental_type;
  int64_t minimum = 0;
  int64_t maximum = 0;
  int64_t default_value = 0;
  GType (*get_type)() = nullptr;  // Of an enumeration or a boxed type.
};

constexpr vn_mc_property_values enum_values(GType (*get_type)(), int default_value) {
  return {G_TYPE_ENUM, 0, 0, default_value, get_type};
}

GParamSpec* create_param_spec(const char* name, const char* nick, const char* blurb,
                              const vn_mc_property_values& values, GParamFlags access);

// For the types that fit a 32-bit field: boolean, int, unsigned int and enumerations.
int32_t field_from_value(const GValue* value);
void field_to_value(int32_t field, GValue* value);

template <class Settings>
struct vn_mc_property {
  guint id;
  const char* name;
  const char* nick;
  const char* blurb;  // Null repeats the nick.
  vn_mc_property_values values;
  int32_t Settings::*field = nullptr;  // Null where the element has code for the property.
  GParamFlags access = G_PARAM_READWRITE;
};

template <class Settings, size_t N>
void install_property_table(GObjectClass* object_class, const vn_mc_property<Settings> (&table)[N]) {
  for (const auto& row : table) {
    g_object_class_install_property(
        object_class, row.id,
        create_param_spec(row.name, row.nick, row.blurb ? row.blurb : row.nick, row.values, row.access));
  }
}

// The field of `settings` that a property stands for, or null.
template <class Settings, size_t N>
int32_t* find_field(Settings& settings, const vn_mc_property<Settings> (&table)[N], guint id) {
  for (const auto& row : table) {
    if (row.id == id && row.field) return &(settings.*row.field);
  }
  return nullptr;
}
