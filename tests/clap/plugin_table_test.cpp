// The plugin table: shape of the 45 rows and the sidechain rule.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "clap-plugins/plugin_table.hpp"
#include "engine/builtin_spec.hpp"

namespace brovane {
namespace {

// One pass checks the whole table. A failed row doesn't end the loop, because the checks on rows
// are EXPECTs, so a single run reports several bad rows.
TEST(PluginTable, RowsAreUniqueAndWellFormed) {
  const auto rows = plugin_table();
  ASSERT_EQ(rows.size(), 45u);
  std::set<std::string_view> ids, codes;
  for (const PluginRow& r : rows) {
    // The trace puts the row's id on failures in this turn of the loop; most of the checks below
    // wouldn't name the row.
    SCOPED_TRACE(std::string(r.id));
    // insert().second is false when the value was already in the set, so this one call both
    // records the id and detects a repeat.
    EXPECT_TRUE(ids.insert(r.id).second) << "duplicate id";
    EXPECT_TRUE(codes.insert(r.code).second) << "duplicate AU subtype";
    EXPECT_EQ(r.code.size(), 4u);
    EXPECT_FALSE(r.features.empty());
    // Note effects share the "Fx|" prefix with audio effects; tamrisk, for example, is a
    // NoteEffect with "Fx|Tools".
    const std::string_view family = r.kind == PluginKind::Instrument ? "Instrument|" : "Fx|";
    EXPECT_TRUE(r.vst3_category.starts_with(family)) << r.vst3_category;
    // Every device has a spec in the engine; "click" has a spec but no row.
    EXPECT_NE(find_builtin_spec(r.id), nullptr);
  }
  EXPECT_FALSE(find_plugin_row("click").has_value());
}

TEST(PluginTable, RowsSitAtTheirFixedPositions) {
  struct Case {
    std::size_t index;
    std::string_view id, code;
    PluginKind kind;
    std::string_view category;
  };
  const Case cases[] = {
      {0, "zarv", "Zarv", PluginKind::Instrument, "Instrument|Synth"},
      {8, "tamrisk", "Tmrk", PluginKind::NoteEffect, "Fx|Tools"},
      {9, "tune", "Tune", PluginKind::AudioEffect, "Fx|Pitch Shift"},
      {16, "compressor", "Comp", PluginKind::AudioEffect, "Fx|Dynamics"},
      {17, "gate", "Gate", PluginKind::AudioEffect, "Fx|Dynamics"},
      {28, "bassenh", "BsEn", PluginKind::AudioEffect, "Fx|Restoration"},
      {44, "pump", "Pump", PluginKind::AudioEffect, "Fx|Dynamics"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id));
    // An empty result also compares unequal here. It is an ASSERT because the same index is then
    // used to read the table.
    ASSERT_EQ(find_plugin_row(c.id), c.index);
    const PluginRow& r = plugin_table()[c.index];
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.vst3_category, c.category);
  }
  const PluginRow& comp = plugin_table()[16];
  // The size must be right before the three indexed reads below.
  ASSERT_EQ(comp.features.size(), 3u);
  EXPECT_EQ(comp.features[0], "compressor");
  EXPECT_EQ(comp.features[1], "mixing");
  EXPECT_EQ(comp.features[2], "stereo");
}

TEST(PluginTable, LookupIsExact) {
  // Other capitals, a trailing space, an empty id, a cut-off id and an unknown word must each find
  // nothing.
  for (std::string_view id : {"Compressor", "compressor ", "", "compresso", "quorbin"}) {
    EXPECT_FALSE(find_plugin_row(id).has_value()) << id;
  }
}

TEST(PluginTable, SidechainDevices) {
  std::set<std::string_view> with;
  for (const PluginRow& r : plugin_table()) {
    if (takes_sidechain(r)) with.insert(r.id);
  }
  // Comparing whole sets catches a missing device as well as an extra one, and the order of the
  // literal doesn't matter.
  EXPECT_EQ(with, (std::set<std::string_view>{"gate", "pump", "buscomp", "vocoder", "multiband",
                                              "compressor"}));
  // The rule also needs the audio-effect kind.
  PluginRow instrument_gate = plugin_table()[*find_plugin_row("gate")];
  // This changes a copy of the row. The id stays "gate", so the kind alone decides the answer.
  instrument_gate.kind = PluginKind::Instrument;
  EXPECT_FALSE(takes_sidechain(instrument_gate));
}

TEST(PluginTable, KindFeatureWords) {
  EXPECT_EQ(kind_feature(PluginKind::Instrument), "instrument");
  EXPECT_EQ(kind_feature(PluginKind::AudioEffect), "audio-effect");
  EXPECT_EQ(kind_feature(PluginKind::NoteEffect), "note-effect");
}

}  // namespace
}  // namespace brovane
