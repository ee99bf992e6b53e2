// Selection, the index rule, plugin-id matching and the factory ids, tested on their
// own (the process-wide selection is exercised through the built plug-in file).
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/lib.hpp"
#include "clap-plugins/plugin_table.hpp"

namespace brovane {
namespace {

// Positions in the plugin table, counted from 0. Reordering the table means changing these, and
// also the literal row numbers in descriptors_test.cpp.
constexpr std::size_t kCompressor = 16;
constexpr std::size_t kGate = 17;

TEST(PluginSelection, RefusesAbsentInvalidAndUnknownIdsWithoutSelecting) {
  PluginSelection s;
  // The bytes before 0xff spell a real id, so a check that cut the text at the bad byte would
  // wrongly select the gate.
  const char invalid_utf8[] = {'g', 'a', 't', 'e', '\xff', 0};
  // 0xC0 0xAF is an overlong form of the slash character. Strict UTF-8 refuses it, though a lax
  // decoder would accept it.
  const char overlong_slash[] = {'\xc0', '\xaf', 0};
  // The cast gives the null entry the same type as the others, which the braced list needs. The
  // last two entries show that case matters and that select takes the bare row id, not the
  // prefixed plug-in id.
  for (const char* id : {static_cast<const char*>(nullptr), invalid_utf8, overlong_slash, "",
                         "Compressor", "com.brovane.compressor"}) {
    EXPECT_FALSE(s.select(id));
  }
  EXPECT_FALSE(s.selected().has_value());
}

TEST(PluginSelection, FirstSelectionWinsAndNeverChanges) {
  PluginSelection s;
  EXPECT_TRUE(s.select("compressor"));
  EXPECT_EQ(s.selected(), kCompressor);
  EXPECT_FALSE(s.select("gate"));
  EXPECT_EQ(s.selected(), kCompressor);
  // True means that the id asked for is the one in force, not that this call made the choice.
  // Repeating the winner therefore succeeds, while another id, known or not, is refused.
  EXPECT_TRUE(s.select("compressor"));
  EXPECT_FALSE(s.select("nope"));
  EXPECT_EQ(s.selected(), kCompressor);
}

TEST(PluginSelection, ConcurrentFirstCallsAgreeOnOneWinner) {
  // Each round races on a fresh selection, since one that is already decided can't be raced again.
  // Repeating it gives the scheduler more chances to interleave the calls.
  for (int round = 0; round < 20; ++round) {
    PluginSelection s;
    // The ids must differ from each other. Repeating the winning id also returns true, so a
    // duplicate here could count two winners.
    const char* ids[] = {"gate", "compressor", "limiter", "zarv", "pump", "eq", "opto", "fet"};
    std::atomic<int> go{0};
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (const char* id : ids) {
      // The id is captured by value because the loop variable changes while the threads run. The
      // rest is captured by reference and outlives them, as they are joined within the round.
      threads.emplace_back([&, id] {
        // Threads spin here until all of them exist. Otherwise the first could finish its call
        // before the last had started.
        while (go.load() == 0) {
        }
        if (s.select(id)) winners.fetch_add(1);
      });
    }
    go = 1;
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
    ASSERT_TRUE(s.selected().has_value());
  }
}

TEST(IndexRule, WithAndWithoutSelection) {
  struct Case {
    std::optional<std::size_t> selected;
    std::uint32_t index;
    std::optional<std::size_t> row;
  };
  // With nothing selected the index is the row itself, up to 44 for 45 rows. With the compressor
  // selected the host sees a single plug-in: index 0 gives row 16, and index 16 gives nothing.
  const Case cases[] = {
      {std::nullopt, 0, 0},
      {std::nullopt, 16, 16},
      {std::nullopt, 44, 44},
      {std::nullopt, 45, std::nullopt},
      {std::nullopt, UINT32_MAX, std::nullopt},
      {kCompressor, 0, kCompressor},
      {kCompressor, 1, std::nullopt},
      {kCompressor, 16, std::nullopt},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row_for_index(c.selected, c.index), c.row)
        << "selected " << (c.selected ? int(*c.selected) : -1) << " index " << c.index;
  }
  EXPECT_EQ(plugin_count(std::nullopt), 45u);
  EXPECT_EQ(plugin_count(kCompressor), 1u);
}

TEST(PluginIdRule, PrefixAndExactRowIdAndSelection) {
  // The prefix is intact and the bad byte stands where the row id begins, so matching the prefix
  // alone can't reject it.
  const char invalid_utf8[] = {'c', 'o', 'm', '.', 'b', 'r', 'o', 'v', 'a', 'n', 'e', '.', '\xfe', 0};
  struct Case {
    const char* id;
    std::optional<std::size_t> selected;
    std::optional<std::size_t> row;
  };
  // What follows the prefix must equal a row id exactly. One letter more, one letter less, another
  // case or nothing at all after the prefix finds no row.
  const Case cases[] = {
      {"com.brovane.compressor", kCompressor, kCompressor},
      {"com.brovane.compressor", std::nullopt, kCompressor},
      {"com.brovane.gate", kCompressor, std::nullopt},  // another row of a selected file
      {"com.brovane.gate", std::nullopt, kGate},
      {"compressor", kCompressor, std::nullopt},  // no prefix
      {"compressor", std::nullopt, std::nullopt},
      {"com.brovane.Compressor", std::nullopt, std::nullopt},
      {"com.brovane.compressor2", std::nullopt, std::nullopt},
      {"com.brovane.compresso", std::nullopt, std::nullopt},
      {"com.brovane.", std::nullopt, std::nullopt},
      {"COM.BROVANE.compressor", std::nullopt, std::nullopt},
      {"org.brovane.compressor", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {nullptr, std::nullopt, std::nullopt},
      {invalid_utf8, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row_for_plugin_id(c.selected, c.id), c.row) << (c.id ? c.id : "(null)");
  }
}

TEST(Auv2Info, TypeByKindAndCodeAsSubtype) {
  struct Case {
    std::string_view id, type, subtype;
  };
  // The type follows the kind: aufx for an effect, aumu for an instrument, aumi for a MIDI
  // processor. The subtype is the row's own code; Tmrk and HTim show that it isn't just the first
  // letters of the id.
  const Case cases[] = {
      {"compressor", "aufx", "Comp"},
      {"zarv", "aumu", "Zarv"},
      {"tamrisk", "aumi", "Tmrk"},
      {"halftime", "aufx", "HTim"},
  };
  for (const Case& c : cases) {
    clap_plugin_info_as_auv2_t info;
    std::memset(&info, 'x', sizeof info);  // the fields must come back NUL-terminated
    write_auv2_info(*find_plugin_row(c.id), info);
    // A string_view built from the array reads up to the first NUL, so a leftover 'x' after the
    // four letters would make the text too long and fail.
    EXPECT_EQ(std::string_view(info.au_type), c.type) << c.id;
    EXPECT_EQ(std::string_view(info.au_subt), c.subtype) << c.id;
  }
}

TEST(GetFactory, AnswersTheThreeIdsExactly) {
  const void* plugin = get_factory("clap.plugin-factory");
  const void* vst3 = get_factory("clap.plugin-factory-info-as-vst3/0");
  const void* auv2 = get_factory("clap.plugin-factory-info-as-auv2.draft0");
  EXPECT_NE(plugin, nullptr);
  EXPECT_NE(vst3, nullptr);
  EXPECT_NE(auv2, nullptr);
  // Each id promises a different struct behind the untyped pointer, so the same pointer for two
  // ids would be read with the wrong layout.
  EXPECT_NE(plugin, vst3);
  EXPECT_NE(vst3, auv2);
  // Near misses: a trailing space, a missing letter, upper case, and the VST3 id with the suffix
  // style of the AUv2 one. The last two ids name other kinds of factory, which get null as well.
  for (const char* id : {static_cast<const char*>(nullptr), "", "clap.plugin-factory ",
                         "clap.plugin-factor", "CLAP.PLUGIN-FACTORY",
                         "clap.plugin-factory-info-as-vst3.draft0", "clap.plugin-invalidation-factory/1",
                         "clap.preset-discovery-factory/2"}) {
    EXPECT_EQ(get_factory(id), nullptr) << (id ? id : "(null)");
  }
  // get_factory returns an untyped pointer, so the id asked for is all that tells a caller which
  // struct to cast to.
  const auto* v = static_cast<const clap_plugin_factory_as_vst3_t*>(vst3);
  EXPECT_STREQ(v->vendor, "Brovane");
  EXPECT_STREQ(v->vendor_url, "https://brovane.com");
  EXPECT_EQ(v->email_contact, nullptr);
  const auto* a = static_cast<const clap_plugin_factory_as_auv2_t*>(auv2);
  EXPECT_STREQ(a->manufacturer_code, "Brvn");
  EXPECT_STREQ(a->manufacturer_name, "Brovane");
}

}  // namespace
}  // namespace brovane
