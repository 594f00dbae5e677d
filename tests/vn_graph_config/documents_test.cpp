// The documents of all twelve nodes, and the calls that they turn into.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <stdexcept>

#include "support/pipeline.h"
#include "support/scoped_variable.h"
#include "vn_graph_config/machine.h"
#include "vn_graph_config/recording_element.h"
#include "vn_graph_config/test_host.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

bool is_encoder(std::string_view key) { return key.ends_with("_encoder"); }

// Taken from the node's own default document, so that a made-up document is not passed over as one
// for another node.
std::string entry_name_of(const char* key) { return Json::parse(edited_default(key)).at(0).at("name"); }

// "true", "false" or the id of the JSON library's exception.
template <class Operation>
std::string outcome_of(Operation&& operation) {
  try {
    return operation() ? "true" : "false";
  } catch (const Json::exception& error) {
    return std::to_string(error.id);
  }
}

class Documents : public testing::Test {
  const BoardTree one_ks320_{{Board{}}};
  // Unset, so that a setting of the machine does not add a multicast-iface call to those expected
  // of udpsink.
  const ScopedVariable no_multicast_iface_{"VN_UDPSINK_MULTICAST_IFACE", nullptr};
};

TEST(Factory, KnowsNoOtherKeys) {
  // The match is exact: another case, a mere prefix of vnnetsource_raw or missing underscores do
  // not find a node.
  for (const char* key : {"", "VNNETSOURCE", "vnnetsource_", "vnmcavcencoder"}) EXPECT_FALSE(configurator(key)) << key;
  EXPECT_FALSE(configurator(nullptr));
}

TEST_F(Documents, DefaultsOfferTheBoardsAndInterfacesPresent) {
  const Veth veth{"address add 10.0.0.1/24 dev v0"};
  const Json entries = Json::parse(std::ifstream{VN_SOURCE_DIR "/tests/vn_graph_config/default_entries.json"});
  // Which entries of the JSON file make up each default document; the raw variants share the first
  // one and drop the rest.
  const std::pair<const char*, Texts> nodes[] = {
      {"vnkscapture", {"vnkscapture"}},
      {"vnasicapture", {"vnasicapture"}},
      {"vnksrenderer", {"vnksrenderer", "vbi"}},
      {"udpsrc", {"udpsrc", "demultiplexer"}},
      {"udpsink", {"udpsink", "multiplexer", "nit", "tot", "sdt"}},
      {"vnnetrenderer", {"vnnetrenderer", "multiplexer", "nit", "tot", "sdt"}},
      {"vnnetrenderer_raw", {"vnnetrenderer"}},
      {"vnnetsource", {"vnnetsource", "demultiplexer"}},
      {"vnnetsource_raw", {"vnnetsource"}},
  };
  for (const auto& [key, entry_keys] : nodes) {
    Json expected;
    for (const std::string& entry_key : entry_keys) expected.push_back(entries.at(entry_key));
    // Compares text, not values, so the order of the keys and the line breaks of dump(0) are fixed
    // too.
    EXPECT_EQ(edited_default(key), expected.dump(0)) << key;
  }
}

TEST(EncoderDocuments, ComeFromTheFileInTheWorkingDirectoryAtEachCall) {
  const ScratchDirectory directory;
  // One configurator serves all the calls, so a document cached from an earlier one would show.
  const auto intel = configurator("vn_intel_avc_encoder");
  EXPECT_THROW(intel->get_default_config(nullptr), std::runtime_error);

  directory.write("vn_intel_avc_encoder_config.xml", "<r/>");
  // Without Param elements the entry has no params member at all, not an empty list.
  EXPECT_EQ(intel->get_default_config(nullptr), "[\n{\n\"name\": \"Intel AVC Video Encoder\"\n}\n]");

  // Name, Info and Value become name, desc and value, the character reference is decoded to a tab,
  // and the empty ParamID leaves no trace. A Param without attributes becomes null.
  directory.write("vn_intel_avc_encoder_config.xml",
                  "<r><Param Name='é' Info='&#9;' Value='1' ParamID=''/><Param/></r>");
  EXPECT_EQ(intel->get_default_config(nullptr), R"([
{
"name": "Intel AVC Video Encoder",
"params": [
{
"desc": "\t",
"name": "é",
"type": "string",
"value": "1"
},
null
]
}
])");
}

TEST(EncoderDocuments, NameTheFileThatCannotBeRead) {
  const ScratchDirectory directory;
  const std::pair<const char*, const char*> files[] = {
      {"vn_mc_avc_encoder", "vn_mc_avc_encoder_config.xml"},
      {"vn_mc_mpa_encoder", "vn_mc_mpeg1_encoder_config.xml"},
      {"vn_intel_avc_encoder", "vn_intel_avc_encoder_config.xml"},
  };
  for (const auto& [key, file] : files) {
    const auto failure_of_reading = [&, key = key]() -> std::string {
      try {
        configurator(key)->get_default_config(nullptr);
        return "none";
      } catch (const std::exception& error) {
        return error.what();
      }
    };
    EXPECT_THAT(failure_of_reading(), testing::HasSubstr(file)) << key << " without its file";
    // The root element is left open, which moves the failure from opening the file to parsing it.
    directory.write(file, "<r>");
    EXPECT_THAT(failure_of_reading(), testing::HasSubstr(file)) << key << " with a file that is no XML";
  }
}

TEST_F(Documents, SetThePropertiesInTheirOrderUnchangedAndEdited) {
  // Each row holds the keys that share a behaviour, the calls for their default document and the
  // calls after the edits. One edit may change two properties: the capture channel sets both v4l2
  // and alsa. Flags are TRUE for nonzero numbers, here "2" and "-1". The bitrate is multiplied by
  // 1000 in 32 bits: 4294968 becomes 4294968000, and less 2^32 that leaves 704. An empty interface
  // reaches vnnetsource as empty text but udpsrc as null, and udpsrc takes the port unchecked into
  // its URI.
  const struct {
    std::vector<const char*> keys;
    const char* unchanged;
    Values edits;
    const char* edited;
  } nodes[] = {
      {{"vnkscapture"},
       "v4l2=/dev/video10 alsa=plughw:1,0 mode=0 number_of_audio_lines=3 generate_frames=FALSE",
       {{"capture", "KS320 Board 1 Capture 2"},
        {"mode", "5"},
        {"number of audio lines", "8"},
        {"generate frames", "2"}},
       "v4l2=/dev/video11 alsa=plughw:1,1 mode=5 number_of_audio_lines=8 generate_frames=TRUE"},
      {{"vnasicapture"},
       "v4l2=/dev/video10 input_type=0 plp=0",
       {{"capture", "KS320 Board 1 Capture 2"}, {"Input type", "1"}, {"PLP", "7"}},
       "v4l2=/dev/video11 input_type=1 plp=7"},
      {{"vnksrenderer"},
       "v4l2=/dev/video12 alsa=plughw:1,2 mode=0 buffer_capacity=5000 latency=2000 number_of_audio_lines=2 vbi_lines",
       {{"renderer", "KS320 Board 1 Renderer 2"}, {"mode", "6"}, {"buffer capacity", "9"}, {"latency", "40"}},
       "v4l2=/dev/video13 alsa=plughw:1,3 mode=6 buffer_capacity=9 latency=40 number_of_audio_lines=2 vbi_lines"},
      {{"vnnetrenderer", "vnnetrenderer_raw"},
       "transport=0 address=234.5.5.5 port=20000 interface= ttl=64 latency=1000 buffer-size=37000000",
       {{"Transport", "3"}, {"Address", "10.0.0.9"}, {"Port", "5004"}, {"Interface", "127.0.0.1"}, {"TTL", "1"}},
       "transport=3 address=10.0.0.9 port=5004 interface=127.0.0.1 ttl=1 latency=1000 buffer-size=37000000"},
      {{"vnnetsource", "vnnetsource_raw"},
       "address=234.5.5.5 port=20000 interface= input_type=0 plp=0",
       {{"Host", ""}, {"Port", "1"}, {"Interface", "127.0.0.1"}, {"Input type", "1"}, {"PLP", "2"}},
       "address= port=1 interface=127.0.0.1 input_type=1 plp=2"},
      {{"udpsrc"},
       "uri=udp://234.5.5.5:20000 blocksize=1316 multicast-iface=NULL",
       {{"Host", "239.0.0.1"}, {"Port", "abc"}, {"Interface", "lo"}},
       "uri=udp://239.0.0.1:abc blocksize=1316 multicast-iface=lo"},
      {{"udpsink"},
       "host=234.5.5.5 auto-multicast=TRUE sync=FALSE loop=TRUE buffer-size=1316 render-delay=1000000000 "
       "throttle-time=1000000000 port=20000",
       {{"Host", "127.0.0.1"}, {"Port", "5000"}},
       "host=127.0.0.1 auto-multicast=TRUE sync=FALSE loop=TRUE buffer-size=1316 render-delay=1000000000 "
       "throttle-time=1000000000 port=5000"},
      {{"vn_mc_mpa_encoder"},
       "layer=2 audio-mode=0 bitrate=192000 copyright=FALSE original=FALSE error-protection=FALSE",
       {{"Audio layer", "1"}, {"Audio mode", "3"}, {"Bitrate", "4294968"}, {"Original flag", "-1"}},
       "layer=1 audio-mode=3 bitrate=704 copyright=FALSE original=TRUE error-protection=FALSE"},
  };
  const auto calls_of = [](const char* key, const Values& edits) {
    // A new element for each run, so that the line holds the calls of one document only.
    RecordingElement element{element_name_of(key)};
    EXPECT_TRUE(configure(key, element.get(), edited_default(key, edits))) << key;
    std::string line;
    for (const std::string& call : element.take_calls()) line += (line.empty() ? "" : " ") + call;
    return line;
  };
  for (const auto& node : nodes) {
    for (const char* key : node.keys) {
      EXPECT_EQ(calls_of(key, {}), node.unchanged);
      EXPECT_EQ(calls_of(key, node.edits), node.edited);
    }
  }
}

TEST_F(Documents, NumbersAreConvertedUncheckedAndCutTo32Bits) {
  RecordingElement element{"vnasicapture"};
  Values values;
  // The conversion reads decimal digits after blanks and a sign and stops at the first other
  // character, so "0x10" is 0 and "010" is 10. 4294967301 is 2^32 + 5 and keeps 5; the last text
  // saturates at the largest signed 64-bit number, whose low 32 bits are -1.
  for (const char* text : {"", "abc", " +12x", "-7", "0x10", "010", "4294967301", "99999999999999999999"}) {
    values.emplace_back("PLP", text);
  }
  ASSERT_TRUE(configure("vnasicapture", element.get(), document_of("KS ASI Capture", values)));
  EXPECT_THAT(element.take_calls(),
              ElementsAre("plp=0", "plp=0", "plp=12", "plp=-7", "plp=0", "plp=10", "plp=5", "plp=-1"));
}

TEST_F(Documents, AFailureLeavesEarlierPropertiesSetAndSkipsTheRest) {
  RecordingElement capture{"vnkscapture"};
  // The fixture has a single board, so the name in the middle does not resolve and the second mode
  // is not reached.
  const Values values = {{"mode", "3"}, {"capture", "KS320 Board 2 Capture 1"}, {"mode", "4"}};
  EXPECT_FALSE(configure("vnkscapture", capture.get(), document_of("KS Capture", values)));
  EXPECT_THAT(capture.take_calls(), ElementsAre("mode=3"));

  RecordingElement audio{"vnmcmpaencoder"};
  // In the encoder's own entries the null and the numeric value are passed over, and "64" becomes
  // 64000. The entry Another is ignored. Params given as an object are walked in key order, a
  // before b, which puts the layer ahead of the mode. The 7 is no object and throws, yet the
  // earlier calls stand.
  EXPECT_THROW(configure("vn_mc_mpa_encoder", audio.get(), R"([
    {"name": "MC MPA Audio Encoder", "params": [null, {"name": "Bitrate", "value": 5}, {"name": "Bitrate", "value": "64"}]},
    {"name": "Another", "params": [{"name": "Bitrate", "value": "32"}]},
    {"name": "MC MPA Audio Encoder", "params": {"b": {"name": "Audio mode", "value": "2"},
                                                "a": {"name": "Audio layer", "value": "1"}}},
    7])"),
               Json::type_error);
  EXPECT_THAT(audio.take_calls(), ElementsAre("bitrate=64000", "layer=1", "audio-mode=2"));
}

TEST(BoardDocuments, WithoutBoardsOfferNoChannelAndCannotBeApplied) {
  // The Documents fixture is not used here because it brings a board.
  const BoardTree no_boards;
  for (const char* key : {"vnkscapture", "vnasicapture", "vnksrenderer"}) {
    const std::string document = edited_default(key);
    const Json channel = Json::parse(document).at(0).at("params").at(0);
    EXPECT_EQ(channel.at("value"), "");
    EXPECT_FALSE(channel.contains("enum"));
    RecordingElement element{key};
    EXPECT_FALSE(configure(key, element.get(), document));
    EXPECT_THAT(element.take_calls(), IsEmpty());
  }
}

TEST_F(Documents, VbiServicesGoIntoTheTableByPosition) {
  const auto table_of = [](const std::string& document) {
    RecordingElement element{"vnksrenderer"};
    EXPECT_TRUE(configure("vnksrenderer", element.get(), document));
    return element.record;
  };
  // Services start at byte 5 and are placed by their position among the parameters, not by the
  // line in their name.
  Bytes table(64);
  EXPECT_EQ(table_of(R"([{"name": "VBI lines"}])"), table);
  table[5] = 2;
  EXPECT_EQ(table_of(document_of("VBI lines", {{"Line #22//351", "2"}})), table);
  table[21] = 44;
  EXPECT_EQ(table_of(edited_default("vnksrenderer", {{"Line #6//319", "2"}, {"Line #22//351", "300"}})), table);
  // Of the 200 values the first 59 fill bytes 5 to 63 and the rest are dropped.
  std::fill(table.begin() + 5, table.end(), 255);
  EXPECT_EQ(table_of(document_of("VBI lines", Values(200, {"", "-1"}))), table);
}

TEST_F(Documents, MalformedOnesGiveTheirResultOrException) {
  // Nested deeply enough to strain the stack of a recursive walk; cut at 60000 characters it has
  // only 10000 of its 50000 closing brackets.
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  for (const char* key : kNodeKeys) {
    const auto with_params = [entry = entry_name_of(key)](const std::string& params) {
      return R"([{"name": ")" + entry + R"(", "params": )" + params + "}]";
    };
    // The encoders pass over malformed parameters, so the call succeeds where the other nodes
    // throw.
    const auto unless_skipped = [&](const char* id) { return is_encoder(key) ? "true" : id; };
    // 101 is a parse error, 302 a value of the wrong type and 305 a member lookup in something
    // that is no object. Empty text means nothing to do except for the encoders and vnksrenderer,
    // while a blank is parsed and fails. Outside the encoders, name and value are read as text
    // before the name is compared, so a numeric Port throws even in a node without a port. Entries
    // of another name are skipped whatever their params hold.
    const std::pair<std::string, const char*> cases[] = {
        {"", is_encoder(key) || key == std::string{"vnksrenderer"} ? "101" : "true"},
        {" ", "101"},
        {"[] // comment", "101"},
        {"[\"\xff\"]", "101"},
        {deep.substr(0, 60000), "101"},
        {"{}", "false"},
        {"7", "false"},
        {"[]", "true"},
        {"[7]", "305"},
        {"[null]", "305"},
        {deep, "305"},
        {R"([{}, {"name": 7, "params": 7}, {"name": "NIT", "params": [7]}, {"name": )" + deep + "}]", "true"},
        {with_params("null"), "true"},
        {with_params(R"([{"name": "unknown", "value": "1"}])"), "true"},
        {with_params("7"), unless_skipped("305")},
        {with_params(deep), unless_skipped("305")},
        {with_params(R"([{"value": "1"}])"), unless_skipped("302")},
        {with_params(R"([{"name": "Port", "value": 1}])"), unless_skipped("302")},
        {with_params(R"([{"name": "Port", "value": )" + deep + "}]"), unless_skipped("302")},
    };
    RecordingElement element{element_name_of(key)};
    for (const auto& [text, outcome] : cases) {
      SCOPED_TRACE(key + (": " + text.substr(0, 100)));
      // Without an element the answer is false even for malformed text, which would otherwise
      // throw.
      EXPECT_FALSE(configure(key, nullptr, text));
      EXPECT_EQ(outcome_of([&] { return configure(key, element.get(), text); }), outcome);
      // These three set what they have gathered after any walk that ends well.
      const bool gathers = std::set<std::string>{"udpsrc", "vn_mc_avc_encoder", "vn_intel_avc_encoder"}.contains(key);
      EXPECT_EQ(!element.take_calls().empty(), gathers && !text.empty() && outcome == std::string{"true"});
    }
  }
}

TEST(Names, AreFixedForAllButTheNetworkRenderer) {
  const std::pair<const char*, const char*> names[] = {
      {"vnkscapture", ""},
      {"vnksrenderer", ""},
      {"vnasicapture", ""},
      {"udpsink", "Gst UDP Renderer"},
      {"udpsrc", "Gst UDP Source"},
      {"vnnetsource", "Gst UDP Source"},
      {"vn_mc_avc_encoder", "MC AVC Video Encoder"},
      {"vn_intel_avc_encoder", "Intel AVC Video Encoder"},
      {"vn_mc_mpa_encoder", "MC MPA Audio Encoder"},
  };
  // The text is not valid JSON, so a name that comes back shows that the document is not parsed.
  for (const auto& [key, name] : names) EXPECT_EQ(configurator(key)->get_name_from_config("not JSON"), name);
}

TEST(Names, ThatOfTheNetworkRendererIsItsUrl) {
  const auto renderer = configurator("vnnetrenderer");
  // The text x converts to 0, which counts as udp like 1; 4 and -1 lie outside the known
  // transports.
  const Values schemes = {{"x", "udp"},        {"1", "udp"},     {"2", "srt_server"},
                          {"3", "srt_client"}, {"4", "Unknown"}, {"-1", "Unknown"}};
  for (const auto& [transport, scheme] : schemes) {
    const std::string document = edited_default("vnnetrenderer", {{"Transport", transport}, {"Port", "5004"}});
    EXPECT_EQ(renderer->get_name_from_config(document), scheme + "://234.5.5.5:5004");
  }
  EXPECT_EQ(renderer->get_name_from_config(""), "Unknown");
  EXPECT_EQ(renderer->get_name_from_config("{}"), "Unknown");
  // An array without the entry still yields a URL, with scheme, address and port all empty.
  EXPECT_EQ(renderer->get_name_from_config("[]"), "://:");
  EXPECT_THROW(renderer->get_name_from_config("["), Json::parse_error);
}

TEST(Statistics, AreThoseOfTheElementsObjectForTheNodesThatReadIt) {
  struct : vn_base_statistics {
    statistics_items get_items() const override { return {{"Signal", "locked"}, {"Errors", "0"}}; }
  } statistics;
  const vn_gst::Owned<GstElement> without{GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)))};

  for (const std::string key : kNodeKeys) {
    SCOPED_TRACE(key);
    const auto node = configurator(key.c_str());
    EXPECT_THAT(node->get_statistics(nullptr), IsEmpty());
    // This encoder reports its three figures even for an element that lacks them, as zeros.
    if (key == "vn_mc_avc_encoder") {
      EXPECT_EQ(node->get_statistics(without.get()),
                (Values{{"Frame encoded", "0"}, {"Average bitrate", "0.000000"}, {"Average speed", "0.000000"}}));
      continue;
    }
    RecordingElement element{element_name_of(key)};
    EXPECT_THAT(node->get_statistics(without.get()), IsEmpty());
    EXPECT_THAT(node->get_statistics(element.get()), IsEmpty());
    element.statistics = &statistics;
    // The other encoders and the udp nodes ignore the object even when it is there.
    const bool reads = !is_encoder(key) && !key.starts_with("udp");
    EXPECT_EQ(node->get_statistics(element.get()), reads ? statistics.get_items() : Values{});
  }
}

}  // namespace
}  // namespace test
