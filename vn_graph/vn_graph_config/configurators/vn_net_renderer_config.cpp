// The configurator of the network output element "vnnetrenderer".
#include "vn_graph_config/configurators/configurators.h"
#include "vn_graph_config/default_document.h"
#include "vn_graph_config/element_properties.h"
#include "vn_graph_config/property_bindings.h"

namespace vn_config {
namespace {

constexpr const char* kEntry = "VN Network Renderer";
constexpr const char* kUnknown = "Unknown";

// The numbers must match the values offered for "Transport" in get_default_config. The fixed
// int32_t type lets the enum hold whatever to_number returns, so numbers outside 0 to 3 reach
// transport_to_string as well.
enum class eTransport : int32_t { kUdp = 0, kRtp = 1, kSrtServer = 2, kSrtClient = 3 };

// The first column must match the parameter names of get_default_config letter by letter, since
// apply_parameter silently passes over a name it has no row for.
constexpr Binding kBindings[] = {
    {"Transport", "transport", as_number},
    {"Address", "address", as_text},
    {"Port", "port", as_number},
    {"Interface", "interface", as_text},
    {"TTL", "ttl", as_number},
    {"Latency [ms]", "latency", as_number},
    {"Buffer size [byte]", "buffer-size", as_number},
};

class vn_net_renderer_config final : public vn_graph_config {
 public:
  explicit vn_net_renderer_config(bool is_raw) : raw(is_raw) {}

  std::string get_default_config(GstElement*) override {
    const std::vector<Json> params = {
        with_choices(create_int_param("Transport", "0", "Transport protocol."),
                     {{"UDP", "0"}, {"RTP", "1"}, {"SRT Server", "2"}, {"SRT Client", "3"}}),
        create_string_param("Address", kDefaultHost, "IP adddress of the receiving netcard or multicast group."),
        create_int_param("Port", kDefaultPort, "[0 - 65535], Port used to stream data."),
        with_values(interface_param(), get_local_interfaces()),
        create_int_param("TTL", "64", "Time to live."),
        create_int_param("Latency [ms]", "1000", "Data delay time (buffering) in ms."),
        create_int_param("Buffer size [byte]", "37000000", "Buffer size [byte]."),
    };
    const Json entry = make_entry(kEntry, params);
    // With a multiplexer the document has five entries: this one, the multiplexer and its NIT, TOT
    // and SDT other tables. config() applies only the entry named kEntry, so both forms take the
    // same path back.
    return raw ? serialise({entry}) : serialise(with_multiplexer(entry));
  }

  bool config(GstElement*, GstElement* element, const std::string& text) override {
    return apply_document(element, text, kEntry, kBindings);
  }

  std::string get_name_from_config(const std::string& text) override {
    // Empty text has to be caught before parsing, because parse_document throws on it. Other text
    // that is not JSON still throws, while JSON that is no array gives "Unknown".
    if (text.empty()) return kUnknown;
    const Json document = parse_document(text);
    if (!document.is_array()) return kUnknown;

    std::string scheme, address, port;
    for (const Json& entry : document) {
      for (const Json& param : params_of(entry, kEntry)) {
        // Throws for a parameter whose name or value is not a string, so a malformed entry yields
        // no name at all.
        const auto [name, value] = read_parameter(param);
        if (name == "Transport") scheme = transport_to_string(eTransport{to_number(value)});
        if (name == "Address") address = value;
        if (name == "Port") port = value;
      }
    }
    return scheme + "://" + address + ":" + port;
  }

  statistics_items get_statistics(GstElement* element) override { return read_statistics(element); }

 private:
  // RTP shares the scheme of UDP, so the name does not tell the two apart.
  static std::string transport_to_string(eTransport transport) {
    switch (transport) {
      case eTransport::kUdp:
      case eTransport::kRtp:
        return "udp";
      case eTransport::kSrtServer:
        return "srt_server";
      case eTransport::kSrtClient:
        return "srt_client";
    }
    return kUnknown;
  }

  const bool raw;  // The node is fed a finished transport stream and has no multiplexer.
};

}  // namespace

vn_graph_config* new_net_renderer_config(bool raw) { return new vn_net_renderer_config{raw}; }

}  // namespace vn_config
