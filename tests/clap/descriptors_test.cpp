// Descriptors and VST3 records of the 45 rows, and the first-sentence rule.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/desc.hpp"
#include "clap-plugins/plugin_table.hpp"
#include "engine/builtin_spec.hpp"

namespace brovane {
namespace {

// Copies the strings so they compare as a vector. The walk ends at the null pointer that closes
// the array, so each descriptor needs that terminator, even one without features.
std::vector<std::string> features_of(const clap_plugin_descriptor_t& d) {
  std::vector<std::string> out;
  for (std::size_t i = 0; d.features[i]; ++i) out.emplace_back(d.features[i]);
  return out;
}

TEST(FirstSentence, CutsAfterTheFirstPeriodSpaceAndTrimsUnicodeSpace) {
  struct Case {
    std::string_view in, out;
  };
  // A cut keeps the period and drops the space after it. Without a period followed by a space, the
  // whole text comes back with only its ends trimmed.
  const Case cases[] = {
      {"One. Two. Three.", "One."},
      {"No period here", "No period here"},
      {"Ends with a period.", "Ends with a period."},
      {"Version 1.5 is out. More", "Version 1.5 is out."},  // "1.5" has no space after the point
      {"  \t Lead.  Rest", "Lead."},
      {"\u00a0\u2003Spaced out\u3000", "Spaced out"},  // NBSP, em space, ideographic space
      {"Line one.\nLine two", "Line one.\nLine two"},  // only ". " cuts
      {"Trailing space . Next", "Trailing space ."},
      {". Leading", "."},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(first_sentence(c.in), c.out) << c.in;
}

TEST(Descriptors, CompressorDescriptor) {
  const auto list = descriptor_list();
  // A shorter list has to stop the test here, because the next line indexes row 16.
  ASSERT_EQ(list.size(), 45u);
  const clap_plugin_descriptor_t& d = list[16];
  EXPECT_EQ(d.clap_version.major, 1u);
  EXPECT_EQ(d.clap_version.minor, 2u);
  EXPECT_EQ(d.clap_version.revision, 10u);
  EXPECT_STREQ(d.id, "com.brovane.compressor");
  EXPECT_STREQ(d.name, "Compressor");
  EXPECT_STREQ(d.vendor, "Brovane");
  EXPECT_STREQ(d.url, "https://brovane.com");
  EXPECT_STREQ(d.manual_url, "https://brovane.com");
  EXPECT_STREQ(d.support_url, "https://brovane.com");
  EXPECT_STREQ(d.version, "1.0.0");
  // The expected text is taken from the engine's spec, so rewording the spec doesn't break this
  // test.
  EXPECT_EQ(std::string(d.description), std::string(first_sentence(find_builtin_spec("compressor")->description)));
  EXPECT_EQ(std::string(d.description).find(". "), std::string::npos);
  // The feature for the plug-in's kind comes first, then the row's own features in table order.
  EXPECT_EQ(features_of(d),
            (std::vector<std::string>{"audio-effect", "compressor", "mixing", "stereo"}));
}

TEST(Descriptors, EveryRowFollowsTheRules) {
  const auto list = descriptor_list();
  const auto rows = plugin_table();
  // One index serves both lists, so descriptors must stand in the same order as the table rows.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PluginRow& row = rows[i];
    const clap_plugin_descriptor_t& d = list[i];
    SCOPED_TRACE(std::string(row.id));
    const BuiltinSpec* spec = find_builtin_spec(row.id);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(std::string(d.id), "com.brovane." + std::string(row.id));
    EXPECT_EQ(std::string(d.name), std::string(spec->name));
    EXPECT_FALSE(std::string(d.name).empty());
    EXPECT_EQ(std::string(d.description), std::string(first_sentence(spec->description)));
    // The shared texts are the same storage for every row.
    EXPECT_EQ(d.vendor, list[0].vendor);
    // On plain char pointers EXPECT_EQ compares addresses, which is what proves the sharing.
    // EXPECT_STREQ would also pass for separate copies.
    EXPECT_EQ(d.url, list[0].url);
    // Rebuilds the expected order: the kind's feature, then the row's list. The vector is compared
    // as a whole, so a missing, extra or swapped feature fails.
    std::vector<std::string> want{std::string(kind_feature(row.kind))};
    for (std::string_view f : row.features) want.emplace_back(f);
    EXPECT_EQ(features_of(d), want);
  }
  // Built once: a second call hands out the same records.
  EXPECT_EQ(descriptor_list().data(), list.data());
}

TEST(Vst3Info, VendorNoComponentIdAndCategory) {
  const auto records = vst3_info_list();
  ASSERT_EQ(records.size(), 45u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_STREQ(records[i].vendor, "Brovane");
    EXPECT_EQ(records[i].componentId, nullptr);
    // Here features is one string, not a null-terminated array as in the descriptor. The
    // string_view makes the check compare characters instead of addresses.
    EXPECT_EQ(std::string_view(records[i].features), plugin_table()[i].vst3_category);
  }
  EXPECT_STREQ(records[16].features, "Fx|Dynamics");
  EXPECT_STREQ(records[9].features, "Fx|Pitch Shift");
}

}  // namespace
}  // namespace brovane
