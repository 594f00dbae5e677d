/*
 * Registers GStreamer element types at run time from a table of property names, so that tests can
 * see what a configurator sets without the real plugins. The constructor registers a type on first
 * use, and init_class installs its properties and keeps the table's address in the class. A set
 * then finds its table row by id and its RecordingElement through the "recorder" pointer, logs the
 * call, and copies the bytes if the value is a record. A get hands out the statistics pointer or
 * the current record.
 */
#include "vn_graph_config/recording_element.h"

#include <map>

namespace test {
namespace {

enum Kind { kText, kInt, kUint, kBoolean, kTime, kPointer, kBoxed, kStatistics };

// A bare name means an int property. A `record_size` other than zero marks a value that points to
// that many bytes.
struct Property {
  const char* name;
  Kind kind = kInt;
  size_t record_size = 0;
};
using Properties = std::vector<Property>;

// clang-format off
const std::map<std::string, Properties> kElements = {
    {"vnkscapture", {{"v4l2", kText}, {"alsa", kText}, {"mode"}, {"number_of_audio_lines", kUint},
                     {"generate_frames", kBoolean}, {"statistics", kStatistics}}},
    {"vnksrenderer", {{"v4l2", kText}, {"alsa", kText}, {"mode"}, {"latency"}, {"buffer_capacity"},
                      {"number_of_audio_lines"}, {"vbi_lines", kPointer, 64}, {"statistics", kStatistics}}},
    {"vnasicapture", {{"v4l2", kText}, {"alsa", kText}, {"input_type"}, {"plp"}, {"statistics", kStatistics}}},
    {"vnnetrenderer", {{"transport"}, {"address", kText}, {"port"}, {"interface", kText}, {"ttl"}, {"latency"},
                       {"buffer-size"}, {"statistics", kStatistics}}},
    {"vnnetsource", {{"address", kText}, {"port", kUint}, {"interface", kText}, {"input_type"}, {"plp"},
                     {"statistics", kStatistics}}},
    {"udpsrc", {{"uri", kText}, {"blocksize", kUint}, {"multicast-iface", kText}, {"statistics", kStatistics}}},
    {"udpsink", {{"host", kText}, {"port"}, {"auto-multicast", kBoolean}, {"sync", kBoolean}, {"loop", kBoolean},
                 {"multicast-iface", kText}, {"buffer-size"}, {"render-delay", kTime}, {"throttle-time", kTime},
                 {"statistics", kStatistics}}},
    {"vnmcavcencoder", {{"codec-settings", kBoxed, kAvcSettingsSize}}},
    {"vn_intel_avc_encoder", {{"params", kPointer, 68}, {"statistics", kStatistics}}},
    {"vnmcmpaencoder", {{"audio-mode"}, {"bitrate"}, {"copyright", kBoolean}, {"original", kBoolean},
                        {"error-protection", kBoolean}, {"layer"}, {"statistics", kStatistics}}},
};
// clang-format on

GType settings_type() {
  // The static makes the registration happen once per process. GObject copies and frees boxed
  // values with these two functions, so each copy is a full record of its own.
  static const GType type = g_boxed_type_register_static(
      "RecordedSettings", [](gpointer settings) { return g_memdup2(settings, kAvcSettingsSize); }, g_free);
  return type;
}

GParamSpec* describe(const Property& property) {
  const char* name = property.name;
  switch (property.kind) {
    case kText:
      return g_param_spec_string(name, name, name, nullptr, G_PARAM_WRITABLE);
    case kInt:
      // The range is that of the whole type, so GObject does not clamp a value before it is
      // recorded.
      return g_param_spec_int(name, name, name, G_MININT, G_MAXINT, 0, G_PARAM_WRITABLE);
    case kUint:
      return g_param_spec_uint(name, name, name, 0, G_MAXUINT, 0, G_PARAM_WRITABLE);
    case kBoolean:
      return g_param_spec_boolean(name, name, name, false, G_PARAM_WRITABLE);
    case kTime:
      return g_param_spec_uint64(name, name, name, 0, G_MAXUINT64, 0, G_PARAM_WRITABLE);
    case kPointer:
      return g_param_spec_pointer(name, name, name, G_PARAM_WRITABLE);
    case kBoxed:
      return g_param_spec_boxed(name, name, name, settings_type(), G_PARAM_READWRITE);
    // kStatistics ends up here and is read-only, unlike the write-only kPointer.
    default:
      return g_param_spec_pointer(name, name, name, G_PARAM_READABLE);
  }
}

std::string text_of(const GValue* value) {
  GValue text = G_VALUE_INIT;
  g_value_transform(value, g_value_init(&text, G_TYPE_STRING));
  // The text is copied before the unset below frees it. A null string is recorded as "NULL", which
  // tells it from an empty one.
  const std::string result = g_value_get_string(&text) ? g_value_get_string(&text) : "NULL";
  g_value_unset(&text);
  return result;
}

// GObject treats this as a GstElementClass, so `parent` has to stay the first member.
struct Class {
  GstElementClass parent;
  const Properties* properties;
};

RecordingElement& recorder_of(GObject* element) {
  return *static_cast<RecordingElement*>(g_object_get_data(element, "recorder"));
}

}  // namespace

void RecordingElement::init_class(gpointer element_class, gpointer properties) {
  GObjectClass* object_class = G_OBJECT_CLASS(element_class);
  object_class->set_property = [](GObject* element, guint id, const GValue* value, GParamSpec*) {
    const Property& property = reinterpret_cast<Class*>(G_OBJECT_GET_CLASS(element))->properties->at(id - 1);
    RecordingElement& self = recorder_of(element);
    // A record is logged by name alone, as in "codec-settings", and other values with their text,
    // as in "port=5".
    self.calls_.push_back(property.name + (property.record_size ? "" : "=" + text_of(value)));
    if (property.record_size) {
      // The pointer is only borrowed from the value, so the bytes are copied while the set is in
      // progress.
      const auto* bytes = static_cast<const uint8_t*>(g_value_peek_pointer(value));
      self.record.assign(bytes, bytes + property.record_size);
    }
  };
  object_class->get_property = [](GObject* element, guint, GValue* value, GParamSpec*) {
    const RecordingElement& self = recorder_of(element);
    // Among the pointer properties only the statistics can be read, so no look at the id is
    // needed.
    if (G_VALUE_HOLDS_POINTER(value)) {
      g_value_set_pointer(value, self.statistics);
    } else if (!self.record.empty()) {
      // The value gets a copy, which leaves `record` unaffected by what the reader does with it.
      // An empty record leaves the value null.
      g_value_set_boxed(value, self.record.data());
    }
  };

  const auto* table = static_cast<Class*>(element_class)->properties = static_cast<const Properties*>(properties);
  // GObject reserves id 0. Numbering from 1 in table order is what lets the setter use id - 1 as
  // its index.
  guint id = 0;
  for (const Property& property : *table) g_object_class_install_property(object_class, ++id, describe(property));
}

RecordingElement::RecordingElement(const std::string& factory_name) {
  const std::string type_name = "Recording_" + factory_name;
  // A registered type stays for the life of the process and cannot be registered twice, so later
  // elements of the same name reuse it.
  GType type = g_type_from_name(type_name.c_str());
  if (!type) {
    GTypeInfo info{};
    info.class_size = sizeof(Class);
    info.class_init = init_class;
    // An unknown factory name throws std::out_of_range here. The class keeps this address, so the
    // table must not change afterwards.
    info.class_data = &kElements.at(factory_name);
    info.instance_size = sizeof(GstElement);
    type = g_type_register_static(GST_TYPE_ELEMENT, type_name.c_str(), &info, GTypeFlags{});
  }
  // A new element has a floating reference, which is sunk here so that `element_` owns it.
  element_.reset(GST_ELEMENT(gst_object_ref_sink(g_object_new(type, nullptr))));
  // The element holds a plain pointer back, so this object must stay at its address and outlive
  // any use of the properties.
  g_object_set_data(G_OBJECT(get()), "recorder", this);
  // Gives the configurator settings to read from the start. Clearing `record` simulates an encoder
  // that has none.
  if (factory_name == "vnmcavcencoder") record.resize(kAvcSettingsSize);
}

std::string element_name_of(const std::string& key) {
  if (key == "vn_mc_avc_encoder") return "vnmcavcencoder";
  if (key == "vn_mc_mpa_encoder") return "vnmcmpaencoder";
  // Without "_raw" in the key, find() returns npos and the whole key is kept, as for
  // vn_intel_avc_encoder.
  return key.substr(0, key.find("_raw"));
}

}  // namespace test
