// Reading the XML files that describe the encoders' parameters.
#include <libxml/globals.h>
#include <libxml/parser.h>

#include <memory>

#include "vn_graph_config/vn_config_tools.h"

using Json = nlohmann::json;

namespace {

struct FreeXml {
  void operator()(xmlChar* text) const { xmlFree(text); }
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
  void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};

template <class T>
using XmlPtr = std::unique_ptr<T, FreeXml>;

// XML_PARSE_NOERROR does not cover I/O and encoding errors, which go to the calling thread's handler.
class SilencedErrors {
 public:
  SilencedErrors() {
    xmlSetStructuredErrorFunc(nullptr, [](void*, auto*) {});
  }
  SilencedErrors(const SilencedErrors&) = delete;
  SilencedErrors& operator=(const SilencedErrors&) = delete;
  ~SilencedErrors() { xmlSetStructuredErrorFunc(host_context_, host_handler_); }

 private:
  void* host_context_ = xmlStructuredErrorContext;
  xmlStructuredErrorFunc host_handler_ = xmlStructuredError;
};

XmlPtr<xmlDoc> parse_file(const std::string& file_name) {
  xmlInitParser();  // Reading does this by itself, but too late for two threads that each make a parser.
  const XmlPtr<xmlParserCtxt> parser{xmlNewParserCtxt()};
  if (!parser) return nullptr;
  // xmlGetProp would expand a file's own entities whatever the options say, so they are never declared.
  parser->sax->entityDecl = nullptr;

  const SilencedErrors silenced;
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  return XmlPtr<xmlDoc>{xmlCtxtReadFile(parser.get(), file_name.c_str(), nullptr, kOptions)};
}

bool get_xml_param(xmlNode* node, std::string attribute, std::string& text) {
  const XmlPtr<xmlChar> value{xmlGetProp(node, reinterpret_cast<const xmlChar*>(attribute.c_str()))};
  if (value) text = reinterpret_cast<const char*>(value.get());
  return value != nullptr;
}

bool is_param(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>("Param"));
}

}  // namespace

Json get_xml_param(xmlNode* node) {
  std::string name, info, value, id;
  const bool complete = node && get_xml_param(node, "Name", name) && get_xml_param(node, "Info", info) &&
                        get_xml_param(node, "Value", value) && get_xml_param(node, "ParamID", id);
  if (!complete) return nullptr;

  Json param = create_string_param(name, value, info);
  for (xmlNode* choice = node->children; choice; choice = choice->next) {
    if (get_xml_param(choice, "Name", name) && get_xml_param(choice, "Value", value)) add_enum(param, name, value);
  }
  return param;
}

Json load_xml_to_json(const std::string& file_name) {
  const XmlPtr<xmlDoc> document = parse_file(file_name);
  const xmlNode* root = xmlDocGetRootElement(document.get());
  if (!root) return "";

  Json result;
  for (xmlNode* child = root->children; child; child = child->next) {
    if (is_param(child)) result["params"].push_back(get_xml_param(child));
  }
  return result;
}
