/*
 * Looks up each of the four elements both in the registry and through the symbols that the
 * plugin's library exports, and checks that the two agree on the type and that rank and names are
 * as expected.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support/pipeline.h"

namespace {

TEST(McPlugin, RegistersFourUnrankedElementsAndExportsTheirTypes) {
  test::load_plugin("vnmccodecs");
  const vn_gst::Owned<GstPlugin> plugin{gst_registry_find_plugin(gst_registry_get(), "vnmccodecs")};
  ASSERT_TRUE(plugin);
  const std::unique_ptr<void, int (*)(void*)> library{dlopen(gst_plugin_get_filename(plugin.get()), RTLD_NOW), dlclose};

  for (const std::string name : {"vnmcavcencoder", "vnmcmpaencoder", "vnmcavcdecoder", "vnmcmpadecoder"}) {
    const vn_gst::Owned<GstElementFactory> factory{gst_element_factory_find(name.c_str())};
    const auto get_type = reinterpret_cast<GType (*)()>(dlsym(library.get(), ("gst_" + name + "_get_type").c_str()));
    // dlsym gives the address of the exported variable, not its value, so one more dereference
    // leads to the category.
    auto** category =
        static_cast<GstDebugCategory**>(dlsym(library.get(), ("gst_" + name + "_debug_category").c_str()));
    ASSERT_TRUE(factory && get_type && category) << name;
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory.get())), GST_RANK_NONE);
    EXPECT_EQ(gst_element_factory_get_element_type(factory.get()), get_type());
    // For vnmcavcencoder this expects GstVnmcavcencoder.
    EXPECT_EQ(g_type_name(get_type()), "GstV" + name.substr(1));
    EXPECT_EQ(gst_debug_category_get_name(*category), name);
  }
}

}  // namespace
