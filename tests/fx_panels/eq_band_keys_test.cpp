// The equalizer panel's band edits: one parameter change per call, in field order,
// non-finite values skipped, and removing the soloed band also ends the solo.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "panels/devices/eq/eq_band_keys.hpp"
#include "panels/testing/fake_editor.hpp"

namespace brovane {
namespace {

// Counts edit calls and keeps the ids of each.
class CountingEditor : public FakeEditor {
 public:
  CountingEditor() : FakeEditor("eq") {}
  void edit_params(std::span<const ParamEdit> edits, bool keep_open) override {
    calls.emplace_back();
    for (const ParamEdit& e : edits) calls.back().emplace_back(e.id);
    FakeEditor::edit_params(edits, keep_open);
  }
  std::vector<std::vector<std::string>> calls;
};

TEST(EqBandKeys, KeysReplaceAndNonFiniteIsNull) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  eq_band_key(2, o, 3, 4.5);
  eq_band_key(2, o, 2, INFINITY);
  eq_band_key(2, o, 3, -1.0);
  EXPECT_EQ(o.dump(), R"({"b3_gain":-1.0,"b3_freq":null})");
}

TEST(EqBandKeys, SetFieldsIsOneEditInOrder) {
  CountingEditor e;
  const std::pair<std::size_t, double> fields[] = {{2, 800.0}, {3, NAN}, {4, 2.5}};
  eq_set_band_fields(e, 0, fields, true);
  ASSERT_EQ(e.calls.size(), 1u);
  EXPECT_EQ(e.calls[0], (std::vector<std::string>{"b1_freq", "b1_q"}));
  EXPECT_EQ(e.get_param("b1_freq"), 800.0);
  EXPECT_EQ(e.get_param("b1_gain"), 0.0);
  EXPECT_EQ(e.open_gestures().size(), 2u);  // kept open for the drag
}

TEST(EqBandKeys, RemovingABandClearsItsSoloAndSelection) {
  struct Case {
    double solo;
    std::size_t selected;
    std::vector<std::string> ids;
    bool selection_cleared;
  };
  const Case cases[] = {
      {5.0, 4, {"b5_on", "b5_bypass", "b5_dyn_range", "solo_band"}, true},
      {3.0, 1, {"b5_on", "b5_bypass", "b5_dyn_range"}, false},
  };
  for (const Case& c : cases) {
    CountingEditor e;
    e.set_value("solo_band", c.solo);
    e.set_value("b5_on", 1.0);
    EqPanelSelection selection{c.selected};
    eq_remove_band(e, selection, 4);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0], c.ids);
    EXPECT_EQ(e.get_param("b5_on"), 0.0);
    EXPECT_EQ(e.get_param("solo_band"), c.ids.size() == 4 ? 0.0 : c.solo);
    EXPECT_EQ(!selection.band.has_value(), c.selection_cleared);
    EXPECT_TRUE(e.open_gestures().empty());
  }
}

}  // namespace
}  // namespace brovane
