// The entries for the host's multiplexer, its tables and its demultiplexer.
// Stored documents carry these texts and values, so their oddities stay.
#include "vn_graph_config/default_document.h"

using namespace vn_config;

namespace {

// The table's short name goes into both the parameter's name and its description, so "NIT" gives
// "NIT repetition [ms]". The parameter is of type int, yet its value is the string "0" like the
// other values here.
Json repetition_param(const std::string& table) {
  return create_int_param(table + " repetition [ms]", "0",
                          "This field specifies the maximum time interval (in ms)before the " + table +
                              " table is repeated. Set to  0 to have themultiplexer compute a value.");
}

// Gives, for "NIT", {"name": "NIT", "params": {"table": {}}}. Here params is an object with one
// member, where the multiplexer's entry is made from a list of parameters. The innermost
// Json::object() keeps the table an empty object; a default Json would be null.
Json table_entry(const char* name) {
  return Json::object({{"name", name}, {"params", Json::object({{"table", Json::object()}})}});
}

}  // namespace

// Numbers such as the bitrate and the network ID are string parameters too; just the four
// repetition intervals are ints. A reader that goes by the type must therefore expect digits in
// string parameters. The default output type "8" is the choice labelled DVB.
Json get_multiplexer_default() {
  const std::vector<Json> params = {
      with_choices(create_string_param("Output stream type", "8", "Output transport stream type."),
                   {{"Transport stream", "5"}, {"DVB", "8"}}),
      create_string_param("Required Bitrate", "0",
                          "[0 - 100 M], Destination TS bitrate value, bits/sec. 0 - Then bitrate estimated "
                          "automatically based on stream rates."),
      create_string_param("PCR Interval [ms]", "35",
                          "[10 - 100 ms], Time interval between two consecutive PCR stamps. For TS only."),
      create_string_param("Transport Stream ID", "0",
                          "[0 - 65535], 16-bit field that serves as a label to identify the Transport Stream among "
                          "other streams in a network."),
      create_string_param("Network ID", "0", "Network ID."),
      with_no_or_yes(create_string_param(
          "TS Padding", "1",
          "This parameter is available only for Transport Stream. Enables/disables the padding packets\tsending to "
          "meet the T-STD restrictions. If the padding is disabled, the bitrate of multiplexed Transport Stream is "
          "variable (VBR). Otherwise the bitrate is constant (CBR).")),
      with_no_or_yes(create_string_param("Streams rate smoothing", "0", "Enable streams rate smoothing.")),
      with_choices(create_string_param("Place PCR and random_access_indicator", "0",
                                       "Place PCR in transport stream packets that contain the start of frame."),
                   {{"None", "0"}, {"I frame", "1"}, {"Any frame", "1"}}),
      repetition_param("NIT"),
      repetition_param("TOT"),
      repetition_param("SDT"),
      repetition_param("TDT"),
  };
  // The vector keeps the parameters in the order written above.
  return make_entry("Multiplexer", params);
}

Json get_nit_table_default() { return table_entry("NIT"); }

Json get_tot_table_default() { return table_entry("TOT"); }

// The name has a space in it and differs from the plain "SDT" of the repetition parameter.
Json get_sdt_other_table_default() { return table_entry("SDT other"); }

// The value counts steps of 30 ms, so the default of 50 stands for 1500 ms.
Json get_demultiplexer_default() {
  return make_entry(
      "Demultiplexer",
      {create_int_param("Latency", "50", "Time for which the demultiplexer buffers, in units of 30 ms.")});
}
