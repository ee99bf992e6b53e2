// The parameter lists of the real devices: all 45 build, and the rules that matter
// for hosts hold on the devices that exercise them.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/params.hpp"
#include "clap-plugins/plugin_table.hpp"
#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/devices/zarv/zarv_params.hpp"

namespace brovane {
namespace {

// The device must be in the table, since the lookup result is used unchecked. The reference stays
// valid after the call because the lists are built once and kept.
const ClapParamList& list_of(std::string_view device) {
  return build_all_param_lists()[*find_plugin_row(device)];
}

// For an unknown id the failure is recorded and the first parameter returned, so the caller's
// checks can go on instead of reading an empty optional.
const ClapParam& param_of(std::string_view device, std::string_view id) {
  const ClapParamList& list = list_of(device);
  const auto i = list.index_of_id(id);
  if (!i) {
    ADD_FAILURE() << device << " has no parameter " << id;
    return list.params.front();
  }
  return list.params[*i];
}

// Every row has a spec and builds without a table fault, so neither the descriptor
// list nor the parameter lists can stop the program.
TEST(AllParamLists, EveryRowBuildsWithoutAFault) {
  for (const PluginRow& row : plugin_table()) {
    SCOPED_TRACE(std::string(row.id));
    const BuiltinSpec* spec = find_builtin_spec(row.id);
    ASSERT_NE(spec, nullptr);
    // Each row is tried on its own first, so the log shows the row and its message before the
    // combined list is asked for.
    auto built = try_build_param_list(row, *spec);
    if (auto* fault = std::get_if<std::string>(&built)) ADD_FAILURE() << *fault;
  }
  const auto lists = build_all_param_lists();
  ASSERT_EQ(lists.size(), 45u);
  EXPECT_EQ(build_all_param_lists().data(), lists.data());  // built once
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const ClapParamList& list = lists[i];
    const PluginRow& row = plugin_table()[i];
    SCOPED_TRACE(std::string(row.id));
    EXPECT_EQ(list.plugin_id, row.id);
    // Fewer lookup entries than parameters would mean that a host's id fails to find one of them.
    EXPECT_EQ(list.by_clap_id.size(), list.params.size());
    const bool external = list.index_of_id("sc_external").has_value();
    // The vocoder does take a sidechain but is left out on purpose: its input is the carrier, with
    // no switch for the host.
    EXPECT_EQ(external, takes_sidechain(row) && row.id != "vocoder");
    EXPECT_EQ(list.snaps_steps, row.id == "buscomp" || row.id == "clipper" || row.id == "opto" ||
                                    row.id == "fet");
    // Takes the host-only switch off the count: the compressor lists 11 parameters, of which 10
    // are engine rows.
    const std::size_t engine_rows = list.params.size() - (external ? 1 : 0);
    EXPECT_EQ(engine_rows, find_builtin_spec(row.id)->params.size());
    for (std::size_t j = 0; j < list.params.size(); ++j) {
      const ClapParam& p = list.params[j];
      EXPECT_LE(p.min, p.max) << p.id;
      EXPECT_GE(p.default_value, p.min) << p.id;
      EXPECT_LE(p.default_value, p.max) << p.id;
      EXPECT_EQ(p.clap_id & 0x80000000u, 0u) << p.id;
      EXPECT_FALSE(p.name.empty()) << p.id;
      // Engine rows come first with equal positions. The sidechain switch, if there is one, lies
      // past them and is skipped here.
      if (j < engine_rows) {
        EXPECT_EQ(p.engine_index, j) << p.id;
      }
      // Holds in one direction only: names imply a choice, but a choice may have no names, as with
      // the delay's heads.
      if (p.choices) {
        EXPECT_EQ(p.kind, ParamKind::Choice) << p.id;
      }
      // The threshold is compared with the engine's rows, so the added switch can't push a device
      // over it.
      if (engine_rows <= kModuleThreshold) {
        EXPECT_TRUE(p.module.empty()) << p.id;
      }
      if (row.id != "zarv") {
        EXPECT_FALSE(p.needs_full_map) << p.id;
      }
    }
  }
}

TEST(CompressorParams, ListIdsAndTheExternalSidechain) {
  const ClapParamList& list = list_of("compressor");
  std::vector<std::string_view> ids;
  for (const ClapParam& p : list.params) ids.push_back(p.id);
  // The order is checked too: the engine's own order, with the added switch last at position 10.
  EXPECT_EQ(ids, (std::vector<std::string_view>{"threshold_db", "ratio", "attack_ms", "release_ms",
                                                "knee_db", "makeup_db", "mix", "range_db",
                                                "key_hpf_hz", "key_listen", "sc_external"}));
  const ClapParam& sc = list.params.back();
  EXPECT_EQ(sc.clap_id, 9333635u);
  EXPECT_FALSE(sc.engine_index.has_value());
  EXPECT_EQ(sc.kind, ParamKind::Switch);
  EXPECT_EQ(list.index_of_clap_id(9333635u), 10u);
}

TEST(DeviceParams, EdgeCasesOfTheRealTables) {
  struct Case {
    std::string_view device, id;
    std::string_view name, module;
    ParamKind kind;
  };
  // The module column depends on the size of the device: "output_db" has one because the eq is
  // above the threshold, while the compressor's rows have none.
  const Case cases[] = {
      {"compressor", "threshold_db", "Threshold", "", ParamKind::Continuous},
      {"compressor", "key_hpf_hz", "Key HPF", "", ParamKind::Continuous},
      {"compressor", "key_listen", "Key Listen", "", ParamKind::Switch},
      {"eq", "output_db", "Output", "output", ParamKind::Continuous},
      {"eq", "b3_freq", "B3 Freq", "b3", ParamKind::Continuous},
      {"eq", "b1_type", "B1 Type", "b1", ParamKind::Choice},
      {"saturator", "oversample", "Oversample", "", ParamKind::Choice},
      {"delay", "heads", "Heads", "", ParamKind::Choice},
      {"vocoder", "octave", "Octave", "", ParamKind::Stepped},
      {"zarv", "osc1_table", "OSC1 Table", "osc1", ParamKind::Choice},
      {"zarv", "fx_comp_threshold_db", "FX Comp Threshold", "fx/comp", ParamKind::Continuous},
      {"glorn", "transpose", "Transpose", "transpose", ParamKind::Stepped},  // "st" is whole in glorn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + "/" + std::string(c.id));
    const ClapParam& p = param_of(c.device, c.id);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.module, c.module);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.clap_id, param_clap_id(c.id));
  }
  EXPECT_EQ(param_of("compressor", "threshold_db").clap_id, 1483401699u);
  EXPECT_EQ(param_of("eq", "b1_type").choices,
            (std::vector<std::string>{"bell", "low shelf", "high shelf", "low cut", "high cut",
                                      "notch", "band-pass", "tilt"}));
  EXPECT_EQ(param_of("saturator", "oversample").choices, (std::vector<std::string>{"2x", "4x"}));
  // Still a choice by kind, so a host sees steps, but the value texts can't come from a list of
  // names.
  EXPECT_FALSE(param_of("delay", "heads").choices.has_value());
  // The vocoder takes a carrier, not a host-side sidechain switch.
  const ClapParamList& vocoder = list_of("vocoder");
  // If a switch had been appended, the last ids would differ.
  EXPECT_EQ(vocoder.params.back().id, find_builtin_spec("vocoder")->params.back().id);
}

TEST(DeviceParams, TextsAndParsingOnRealParameters) {
  struct TextCase {
    std::string_view device, id;
    double value;
    std::string_view text;
  };
  // The step from ms to s is decided before rounding: 1500 becomes "1.50 s", but 999.96 is still
  // below 1000, stays in ms and only then rounds to "1000.0 ms". NaN must come out as an ordinary
  // value. A choice rounds to the nearest name, so 7.4 is 7, "tilt".
  const TextCase texts[] = {
      {"compressor", "threshold_db", -18, "-18.0 dB"},
      {"compressor", "threshold_db", std::nan(""), "-18.0 dB"},
      {"compressor", "release_ms", 1500, "1.50 s"},
      {"compressor", "release_ms", 999.96, "1000.0 ms"},
      {"compressor", "sc_external", 1, "On"},
      {"eq", "b1_type", 1, "low shelf"},
      {"eq", "b1_type", 7.4, "tilt"},
  };
  for (const TextCase& c : texts) {
    const ClapParamList& list = list_of(c.device);
    EXPECT_EQ(param_value_text(list, *list.index_of_id(c.id), c.value), c.text) << c.id << " " << c.value;
  }
  struct ParseCase {
    std::string_view device, id, text;
    std::optional<double> value;
  };
  // A known unit converts before the range applies: "2 s" is 2000 ms, limited to 200. An unknown
  // suffix is ignored and the bare number counts in the parameter's own unit, so "2 sec" is 2 ms
  // and "1.5 k" is 1.5 Hz, raised to the minimum of 20. Text with neither a number nor a known
  // word gives no value.
  const ParseCase parses[] = {
      {"compressor", "attack_ms", "2 s", 200},  // 2000, clamped
      {"compressor", "attack_ms", "2s", 200},
      {"compressor", "attack_ms", "2 sec", 2},
      {"compressor", "key_hpf_hz", "1.5 kHz", 1500},
      {"compressor", "key_hpf_hz", "1.5KHZ", 1500},
      {"compressor", "key_hpf_hz", "1.5 k", 20},
      {"compressor", "key_listen", "Yes", 1},
      {"compressor", "key_listen", "0.7", 1},
      {"compressor", "key_listen", "maybe", std::nullopt},
      {"eq", "b1_type", "low shelf", 1},
      {"eq", "b1_type", "LOW SHELF", 1},
      {"eq", "b1_type", "low_shelf", 1},
  };
  for (const ParseCase& c : parses) {
    const ClapParamList& list = list_of(c.device);
    EXPECT_EQ(parse_param_text(list, *list.index_of_id(c.id), c.text), c.value) << c.id << " '" << c.text << "'";
  }
}

TEST(ZarvParams, ChoiceRangesFollowTheirNamesAndFullMapRows) {
  const ClapParamList& list = list_of("zarv");
  const auto rows = zarv::param_rows();
  ASSERT_EQ(rows.size(), zarv::kParamCount);
  // Equal counts also mean that nothing was appended, so one index serves the rows and the list
  // throughout the loop.
  ASSERT_EQ(list.params.size(), zarv::kParamCount);
  // Records whether the branch for ranges longer than their names was ever taken. Without it the
  // test could pass while that branch went unchecked.
  bool lowered = false;
  std::set<std::string_view> full_map;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const ClapParam& p = list.params[j];
    SCOPED_TRACE(std::string(p.id));
    // Compares the plain numbers, so the values of ParamKind and of zarv's own kinds must stay in
    // step when either enum changes.
    EXPECT_EQ(static_cast<std::uint8_t>(p.kind), zarv::param_kind(j));
    if (p.needs_full_map) full_map.insert(p.id);
    const auto names = zarv::enum_choices(j);
    // Without a list of names the range is passed on unchanged.
    if (p.kind != ParamKind::Choice || !names) {
      EXPECT_EQ(p.max, rows[j].max);
      continue;
    }
    ASSERT_TRUE(p.choices.has_value());
    // The host's names start at the row's minimum; zarv's lists start at value 0.
    const auto skip = static_cast<std::size_t>(rows[j].min);
    // With a minimum of 1, skip is 1: the name for value 0 is left out and the host's list is one
    // shorter than zarv's.
    ASSERT_EQ(p.choices->size() + skip, names->size());
    EXPECT_EQ(param_value_text(list, j, rows[j].min), (*names)[skip]);
    // Names count from 0, so 8 names end at value 7. A row reaching beyond that is lowered to 7
    // for the host, and its default must fit as well.
    const double last = static_cast<double>(names->size()) - 1;
    if (rows[j].max > last) {
      lowered = true;
      EXPECT_EQ(p.max, last);
      EXPECT_LE(p.default_value, last);
      // The last name is the top value.
      EXPECT_EQ(param_value_text(list, j, rows[j].max), names->back());
    } else {
      EXPECT_EQ(p.max, rows[j].max);
    }
  }
  EXPECT_TRUE(lowered) << "some zarv choice row has a range longer than its names";
  // Rates that start at 1 after "off": value 13 is 1/16, not 1/16d.
  for (std::string_view id : {"fx_gate_rate", "fx_pump_rate"}) {
    const std::size_t j = *list.index_of_id(id);
    EXPECT_EQ(param_value_text(list, j, 13), "1/16") << id;
    EXPECT_EQ(param_value_text(list, j, 1), "4/1") << id;
    // The way back adds the minimum again: the host's list starts at value 1, so "1/16" stands at
    // position 12 there but must parse to 13.
    EXPECT_EQ(parse_param_text(list, j, "1/16"), 13.0) << id;
  }
  // The set must match exactly, so a row that gains or loses the flag fails here. Order doesn't
  // matter.
  EXPECT_EQ(full_map, (std::set<std::string_view>{
                          "osc1_table", "osc2_table", "osc3_table", "fx_comp_threshold_db",
                          "fx_comp_ratio", "fx_comp_attack_ms", "fx_comp_release_ms",
                          "fx_comp_makeup_db", "fx_reverb_size", "fx_reverb_damping",
                          "fx_reverb_predelay_ms", "fx_reverb_low_cut", "fx_reverb_width"}));
}

TEST(GlornParams, ChoiceNamesComeFromItsOwnTable) {
  const ClapParamList& list = list_of("glorn");
  // At least as many, since host-only parameters may follow the engine's rows. The loop covers
  // just the rows from glorn's own table.
  ASSERT_GE(list.params.size(), GLORN_PARAMS.size());
  int choices = 0;
  for (std::size_t j = 0; j < GLORN_PARAMS.size(); ++j) {
    const ClapParam& p = list.params[j];
    if (p.kind != ParamKind::Choice) continue;
    SCOPED_TRACE(std::string(p.id));
    const auto names = glorn_enum_names(j);
    // Names must be present on both sides or on neither. It is an assertion because both optionals
    // are read below.
    ASSERT_EQ(p.choices.has_value(), names.has_value());
    if (!names) continue;
    // Counts the choices really compared, so the final check fails if the loop skipped them all.
    ++choices;
    EXPECT_EQ(*p.choices, std::vector<std::string>(names->begin(), names->end()));
  }
  EXPECT_GT(choices, 0);
}

}  // namespace
}  // namespace brovane
