// Our own plug-in files against the engine's own tables, read the way plughost reads
// any file: the descriptor carries the build configuration's id prefix, vendor and site
// (the texts plughost takes for its own vendor's), a file activates exactly when the
// engine builds a processor for its device, and every row of the device's description
// is a parameter with the row's range and default; its note ports are the ones its
// device's traits give.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/build_config.hpp"
#include "clap-plugins/params.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/processor.hpp"
#include "tests/validate/built_plugin_files.hpp"
#include "tests/validate/validate_run.hpp"
#include "tools/plughost/host_identity.hpp"

namespace brovane::testing {
namespace {

using Json = nlohmann::json;

// What `plughost info` says of plug-in 0 of the file.
Json plugin_info(const std::string& file) {
  const CommandRun r = run_command(shell_quoted(BROVANE_PLUGHOST) + " info " + shell_quoted(file) + " 2>/dev/null");
  EXPECT_EQ(r.exit_code, 0) << file;
  const Json info = Json::parse(r.output, nullptr, false);
  if (info.is_discarded() || info["plugin_count"] != 1) {
    ADD_FAILURE() << file << " is not one plug-in:\n" << r.output;
    return Json::object();
  }
  return info["plugins"][0];
}

TEST(OwnFilesAgainstEngine, DescriptorsCarryTheVendorOfTheBuildConfiguration) {
  // plughost takes a file with its own vendor and site for ours.
  EXPECT_STREQ(plughost::kHostVendor, build_config::kVendorName);
  EXPECT_STREQ(plughost::kHostUrl, build_config::kVendorSite);
  for (const BuiltFile& f : built_plugin_files()) {
    SCOPED_TRACE(f.device);
    const Json d = plugin_info(f.path);
    EXPECT_EQ(d.value("id", ""), std::string(build_config::kVendorIdPrefix) + f.device);
    EXPECT_EQ(d.value("vendor", ""), build_config::kVendorName);
    EXPECT_EQ(d.value("url", ""), build_config::kVendorSite);
  }
}

TEST(OwnFilesAgainstEngine, AFileActivatesExactlyWhenTheEngineBuildsItsProcessor) {
  for (const BuiltFile& f : built_plugin_files()) {
    SCOPED_TRACE(f.device);
    const bool built = create_builtin_processor(f.device) != nullptr;
    const ValidateRun r = run_validate(f.path, "--only process.activation");
    const auto line = r.line("process.activation");
    ASSERT_TRUE(line.has_value()) << r.output;
    if (built) {
      EXPECT_EQ(line->verdict, "pass") << "the engine builds a processor for " << f.device
                                       << ", but the plug-in refuses activation: " << line->reason;
    } else {
      EXPECT_EQ(line->verdict, "skip") << line->reason;
      EXPECT_EQ(line->reason, "the device cannot be activated (no processor yet)");
    }
  }
}

TEST(OwnFilesAgainstEngine, EveryDescriptionRowIsAParameterWithItsRangeAndDefault) {
  for (const BuiltFile& f : built_plugin_files()) {
    SCOPED_TRACE(f.device);
    const BuiltinSpec* spec = find_builtin_spec(f.device);
    ASSERT_NE(spec, nullptr);
    const Json d = plugin_info(f.path);
    const Json params = d.contains("instance") ? d["instance"].value("params", Json()) : Json();
    ASSERT_TRUE(params.is_array()) << d.dump(2);
    ASSERT_FALSE(spec->params.empty());
    for (const ParamSpec& row : spec->params) {
      SCOPED_TRACE(std::string(row.id));
      const std::uint32_t id = param_clap_id(row.id);
      const auto it = std::find_if(params.begin(), params.end(),
                                   [&](const Json& p) { return p.is_object() && p.value("id", 0u) == id; });
      ASSERT_NE(it, params.end()) << "the description row is not a parameter";
      const double min = (*it)["min"], max = (*it)["max"], def = (*it)["default"];
      EXPECT_EQ(min, row.min);
      EXPECT_LE(max, row.max);
      EXPECT_EQ(def, std::clamp(row.default_value, min, max)) << "the row's default is " << row.default_value;
    }
  }
}

TEST(OwnFilesAgainstEngine, NotePortsFollowTheDeviceTraits) {
  for (const BuiltFile& f : built_plugin_files()) {
    SCOPED_TRACE(f.device);
    const DeviceTraits& traits = device_traits(f.device);
    const Json d = plugin_info(f.path);
    const Json ports = d.contains("instance") ? d["instance"].value("note_ports", Json()) : Json();
    if (!traits.note_input && !traits.note_output) {
      EXPECT_TRUE(ports.is_null()) << ports.dump();
      continue;
    }
    ASSERT_TRUE(ports.is_object()) << d.dump(2);
    EXPECT_EQ(ports["inputs"].size(), traits.note_input ? 1u : 0u);
    EXPECT_EQ(ports["outputs"].size(), traits.note_output ? 1u : 0u);
    if (traits.note_input) {
      EXPECT_EQ(ports["inputs"][0].value("name", ""), "Notes");
    }
  }
}

}  // namespace
}  // namespace brovane::testing
