/*
 * Checks the helpers with which a host builds and reads parameter objects, and the loader that
 * turns an XML file into a "params" array. The loader tests write their input into a
 * ScratchDirectory and pass relative names, so the directory has to live until the last load.
 * Failed loads must be silent, both on stderr and towards the host's own libxml2 handler.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include "vn_graph_config/machine.h"
#include "vn_graph_config/vn_config_tools.h"

namespace test {
namespace {

using Json = nlohmann::json;

// The value goes in unescaped, so that entity references and invalid bytes reach the parser. It
// must not contain a single quote, which would end the attribute.
std::string file_with_value(const std::string& doctype, const std::string& value) {
  return doctype + "<r><Param Name='n' Info='i' ParamID='1' Value='" + value + "'/></r>";
}

TEST(Params, AHostCanBuildAndReadItsOwn) {
  Json param = create_int_param("mode", "0", "SDI video mode");
  add_enum(param, "720x576_25i", "0");
  // nlohmann::json sorts its keys, so the dump does not depend on the order of insertion.
  EXPECT_EQ(param.dump(),
            R"({"desc":"SDI video mode","enum":[{"720x576_25i":"0"}],"name":"mode","type":"int","value":"0"})");
  EXPECT_EQ(create_string_param("a", "b", "c"), create_param("a", "b", "string", "c"));

  std::string name, value;
  EXPECT_TRUE(get_param_from_json(param, name, value));
  EXPECT_EQ(name + "=" + value, "mode=0");
  // A number is refused, as values have to be text.
  param["value"] = 5;
  EXPECT_FALSE(get_param_from_json(param, name, value));

  std::string entries;
  for (const auto entry : {get_multiplexer_default, get_nit_table_default, get_tot_table_default,
                           get_sdt_other_table_default, get_demultiplexer_default}) {
    entries += entry().value("name", "") + ";";
  }
  EXPECT_EQ(entries, "Multiplexer;NIT;TOT;SDT other;Demultiplexer;");
}

TEST(XmlParams, CompleteParamsAndChoicesAreTakenInOrder) {
  const ScratchDirectory directory;
  directory.write("p.xml", R"(<AnyRoot> text <!-- comment --> <?Param not an element?>
    <Param Name="Rate" Info="&lt;fast&gt; &amp; &#233;" Value="2" ParamID="">
      <A Name="Slow" Value="2"/> text <B Name="No value"/> <C Value="3"/> <D Name="Fast" Value=""/>
    </Param>
    <param Name="n" Info="i" Value="v" ParamID="2"/>
    <Group><Param Name="n" Info="i" Value="v" ParamID="3"/></Group>
    <Param Name="n" Value="v" ParamID="4"/>
    <Param Name="n" Info="i" Value="v"/>
    <Param Name="Last" Info="" Value="" ParamID="6"/>
  </AnyRoot>)");
  // The two Params that lack Info or ParamID leave a null in their place, while the lower-case one
  // and the one inside Group leave nothing. An empty attribute counts as present, which keeps
  // "Rate", "Fast" and "Last". Choices B and C each lack an attribute and are dropped.
  EXPECT_EQ(load_xml_to_json("p.xml"), Json::parse(R"({"params": [
    {"name": "Rate", "value": "2", "type": "string", "desc": "<fast> & é", "enum": [{"Slow": "2"}, {"Fast": ""}]},
    null, null,
    {"name": "Last", "value": "", "type": "string", "desc": ""}]})"));
  EXPECT_EQ(get_xml_param(nullptr), nullptr);
}

TEST(XmlParams, AFileThatCannotBeParsedSilentlyGivesTheEmptyText) {
  const ScratchDirectory directory;
  // This exists so that a parser that followed the external entity would find something to load.
  directory.write("secret", "hidden");
  std::string nested;
  // The file is well-formed, but far deeper than libxml2 accepts by default.
  for (int i = 0; i < 100000; ++i) nested += "<a>";
  for (int i = 0; i < 100000; ++i) nested += "</a>";
  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"cut", "<r><Param Name='n'"},
      {"not-utf8", file_with_value("", "\xff")},
      {"bad-encoding", file_with_value("<?xml version='1.0' encoding='EUC-JP'?>", "\xff\xff")},
      {"nested", nested},
      {"internal-entity", file_with_value("<!DOCTYPE r [<!ENTITY e 'expanded'>]>", "&e;")},
      {"external-entity", "<!DOCTYPE r [<!ENTITY e SYSTEM 'secret'>]><r>&e;</r>"},
  };
  std::vector<const char*> names = {"missing", ".", "http://127.0.0.1:9/p.xml"};
  for (const auto& [name, content] : files) {
    directory.write(name, content);
    names.push_back(name);
  }

  testing::internal::CaptureStderr();
  for (const char* name : names) EXPECT_EQ(load_xml_to_json(name), "") << name;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XmlParams, TheHostKeepsItsOwnErrorHandler) {
  int errors = 0;
  xmlSetStructuredErrorFunc(&errors, [](void* count, auto*) { ++*static_cast<int*>(count); });
  load_xml_to_json("missing");
  EXPECT_EQ(errors, 0);
  // The same name read directly does reach the handler, which shows that it is still installed
  // after the load.
  xmlFreeDoc(xmlReadFile("missing", nullptr, 0));
  EXPECT_GT(errors, 0);
  // Otherwise libxml2 would keep a pointer to the local `errors` after the test returns.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

}  // namespace
}  // namespace test
