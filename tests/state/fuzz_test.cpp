// Thousands of mutated and random states and parameter texts fed to live instances: no
// crash, no sanitizer report, no value outside its range, a refused state changes
// nothing, and a good state still loads afterwards.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/instance.hpp"
#include "clap-plugins/state.hpp"
#include "engine/json/cursor.hpp"
#include "engine/stepped_controls.hpp"
#include "tests/state/state_support.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane {
namespace {

using testing::Instance;
using testing::LoadPicture;
using testing::PortBuffers;
using testing::TestHost;
using testing::TextSink;
using testing::TextStream;

// With the same standard library, a fixed seed draws the same inputs on each run, so a failure can
// be repeated. One generator feeds all rounds, so adding or removing a single draw changes the
// inputs after it.
constexpr std::uint64_t kSeed = 0x5eed5a7e;

const char* const kTokens[] = {
    "{", "}", "[", "]", "\"", ",", ":", "null", "true", "false", "0", "-0", "1e400", "-1e400", "1e-400",
    "18446744073709551616", "4294967296", "2", "0.5", "NaN", "\\", "\\u0000", "\\ud800", "\\udc00\\ud800",
    "\xFF", "\xC3", "\xE2\x82", "\xF4\x90\x80\x80", "\x01", "\n", " ", "\"format\"", "\"version\"", "\"plugin\"",
    "\"params\"", "\"state\"", "\"engine\"", "\"brovane-plugin\"", "\"com.brovane.compressor\"", "\"com.brovane.fet\"",
    "\"ratio\"", "\"key_listen\"", "\"threshold_db\"", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
};

// A few mutations; with numbers_only, only numbers are replaced (the state mostly stays
// readable, so the values' settling is exercised).
std::string mutate(std::string s, std::mt19937_64& rng, bool numbers_only = false) {
  // Gives an index from 0 to n - 1; the zero case keeps n - 1 from wrapping to a huge bound.
  // Callers pass size() + 1 where the end of the text is a valid position too.
  auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const int steps = 1 + static_cast<int>(pick(4));
  for (int k = 0; k < steps; ++k) {
    // The value 5 lands in the default case, the number replacement. Otherwise pick(6) gives 0 to
    // 5, one value for each of the six mutations.
    switch (numbers_only ? 5 : pick(6)) {
      case 0:  // truncate
        s.resize(pick(s.size() + 1));
        break;
      case 1:  // flip bytes
        // An earlier truncation may have left the text empty, and then there is no byte to
        // overwrite.
        for (int i = 0, n = 1 + static_cast<int>(pick(4)); i < n && !s.empty(); ++i) {
          s[pick(s.size())] = static_cast<char>(pick(256));
        }
        break;
      case 2: {  // insert a token
        const char* t = kTokens[pick(std::size(kTokens))];
        s.insert(pick(s.size() + 1), t);
        break;
      }
      case 3: {  // delete a range
        // A start equal to size() is allowed and removes nothing, while a larger one would throw.
        // erase stops at the end by itself.
        const std::size_t at = pick(s.size() + 1);
        s.erase(at, pick(12));
        break;
      }
      case 4: {  // repeat a slice
        const std::size_t at = pick(s.size() + 1);
        const std::string slice = s.substr(at, pick(40));
        s.insert(pick(s.size() + 1), slice);
        break;
      }
      default: {  // replace a number with another number
        // The search starts at a random place and stops on a digit, so a minus in front stays:
        // replacing the digits of -24.5 with -1 gives --1, which is not a JSON number. With no
        // digit to the right, this step changes nothing.
        const std::size_t at = s.find_first_of("0123456789", pick(s.size() + 1));
        if (at == std::string::npos) break;
        const std::size_t end = s.find_first_not_of("0123456789.-eE+", at);
        // 1e400 overflows a double, 2.5 and 3.5 are halves for the rounding, and
        // 0.49999999999999994 is the largest double below 0.5, which adding 0.5 and flooring would
        // wrongly turn into 1.
        static const char* const kNumbers[] = {"1e400", "-0", "0.7", "5", "-1", "1e308", "4294967295", "3.5",
                                               "99999", "-1e-300", "0.49999999999999994", "2.5"};
        s.replace(at, end == std::string::npos ? std::string::npos : end - at, kNumbers[pick(std::size(kNumbers))]);
        break;
      }
    }
  }
  return s;
}

std::string random_bytes(std::mt19937_64& rng) {
  std::string s(std::uniform_int_distribution<std::size_t>(0, 200)(rng), '\0');
  for (char& c : s) c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
  return s;
}

// Tokens are joined without separators, so neighbours can fuse: 2 followed by 0.5 reads as 20.5.
std::string token_soup(std::mt19937_64& rng) {
  std::string s;
  const int n = std::uniform_int_distribution<int>(1, 40)(rng);
  for (int i = 0; i < n; ++i) s += kTokens[std::uniform_int_distribution<std::size_t>(0, std::size(kTokens) - 1)(rng)];
  return s;
}

// Every stored value is finite, in range, whole when stepped and on a step when snapped.
void expect_settled(const PluginInstance& inst, const std::string& input) {
  // A failed ASSERT leaves only this function, so the caller has to test HasFatalFailure before it
  // goes on.
  const ClapParamList& list = inst.params;
  for (std::size_t i = 0; i < list.params.size(); ++i) {
    const ClapParam& p = list.params[i];
    const double v = inst.shared->value(i);
    ASSERT_TRUE(std::isfinite(v)) << p.id << " after " << ::testing::PrintToString(input);
    ASSERT_GE(v, p.min) << p.id;
    ASSERT_LE(v, p.max) << p.id;
    if (p.stepped()) {
      ASSERT_EQ(v, std::round(v)) << p.id;
    }
    if (list.snaps_steps) {
      // Snapping must leave a value that is already on a step unchanged, so snapping once more
      // serves as the check.
      ASSERT_EQ(v, snap_stepped_param(list.plugin_id, p.id, v)) << p.id;
    }
  }
}

// EXPECT is used because ASSERT needs a function returning void. After a failed save the result is
// whatever the sink had taken.
std::string saved(const Instance& inst) {
  TextSink sink;
  EXPECT_TRUE(inst.extension<clap_plugin_state_t>(CLAP_EXT_STATE)->save(inst.get(), sink.clap()));
  return sink.text();
}

TEST(StateFuzz, MutatedAndRandomStatesIntoLiveInstances) {
  std::mt19937_64 rng(kSeed);
  TestHost host;
  Instance comp("compressor", host.clap());
  Instance fet("fet", host.clap());
  // Only comp is activated, so its loads also go through the processor rebuild, while fet takes
  // its loads inactive.
  ASSERT_TRUE(comp->activate(comp.get(), 48000.0, 1, 256));

  // Seeds: states of both devices with values off their defaults and state texts that
  // need escaping.
  std::vector<std::string> seeds;
  for (const Instance* inst : {&comp, &fet}) {
    PluginInstance& st = inst->state();
    for (std::size_t i = 0; i < st.params.params.size(); ++i) {
      const ClapParam& p = st.params.params[i];
      // Written straight into the shared values, without the settling a load does, so a stepped
      // parameter can hold a fraction: a range of 0 to 1 gets 0.37.
      st.shared->set_value(i, p.min + (p.max - p.min) * 0.37);
    }
    st.pending_state = "{\"k\":\"v\\\"\",\"n\":[1,2,{\"x\":null}]}\n\t\xC3\xA9";
    // Each device adds two seeds, first with the state text and then without, so seeds 0 and 1
    // belong to comp and 2 and 3 to fet.
    seeds.push_back(saved(*inst));
    st.pending_state.reset();
    seeds.push_back(saved(*inst));
  }

  // Start from settled values: the seeds loaded back.
  ASSERT_EQ(load_state_text(comp.state(), seeds[0]), std::nullopt);
  ASSERT_EQ(load_state_text(fet.state(), seeds[2]), std::nullopt);
  // Taken after the load, because the raw seed can hold fractions in stepped parameters. The end
  // of the test compares against this text.
  const std::string settled = saved(comp);

  PortBuffers io(128);
  const auto* comp_state = comp.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
  const auto* fet_state = fet.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
  int loaded = 0;
  int refused = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string input;
    const int kind = static_cast<int>(rng() % 10);
    if (kind < 3) {
      // The seed is picked without regard to the target chosen below, so a state often reaches the
      // other device and has to be refused.
      input = mutate(seeds[rng() % seeds.size()], rng, true);
    } else if (kind < 7) {
      input = mutate(seeds[rng() % seeds.size()], rng);
    } else if (kind < 9) {
      input = token_soup(rng);
    } else {
      input = random_bytes(rng);
    }
    const bool into_comp = rng() % 2 == 0;
    const Instance& target = into_comp ? comp : fet;
    const LoadPicture before = LoadPicture::of(target.state());
    // Pieces of one byte split multi-byte characters and tokens across reads.
    const std::size_t piece = std::array<std::size_t, 4>{1, 17, 16384, 1 + rng() % 300}[rng() % 4];
    TextStream stream(input, piece);
    const bool ok = (into_comp ? comp_state : fet_state)->load(target.get(), stream.clap());
    if (ok) {
      ++loaded;
      EXPECT_EQ(target.state().state_generation, before.generation + 1);
    } else {
      ++refused;
      // The picture was taken just before the load, so a value changed ahead of the refusal shows
      // up here.
      ASSERT_EQ(LoadPicture::of(target.state()), before) << ::testing::PrintToString(input);
    }
    expect_settled(target.state(), input);
    if (HasFatalFailure()) return;

    // The audio thread takes the rebuilt processors; the main thread frees the old ones.
    clap_process_t p = io.process(128);
    // Runs each round, even when fet was the target. Without it the ring of slots to the audio
    // thread would fill, and later loads would only leave a rebuild pending. The main-thread call
    // comes second because the old processor must first be handed back.
    comp->process(comp.get(), &p);
    comp->on_main_thread(comp.get());
  }
  // Both paths were taken many times (about 10% of the inputs load).
  EXPECT_GT(loaded, 300);
  // The counters add up to 6000, so together the two bounds hold loaded between 301 and 2999.
  EXPECT_GT(refused, 3000);

  // Random parameter texts and values through the conversions.
  for (const Instance* inst : {&comp, &fet}) {
    const auto* params = inst->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    const ClapParamList& list = inst->state().params;
    for (int round = 0; round < 3000; ++round) {
      const std::size_t index = rng() % list.params.size();
      const ClapParam& p = list.params[index];
      // Beside the non-finite and extreme values, the last entry reaches half a range past both
      // ends: for 0 to 10 it draws from -5 to 15.
      const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), 1e308, -1e308, 5e-324,
                               p.min + (p.max - p.min) * std::uniform_real_distribution<double>(-0.5, 1.5)(rng)};
      const double value = values[rng() % std::size(values)];
      char shown[64];
      // The filler makes a missing terminator visible: strnlen would then run to size and fail the
      // check below.
      std::memset(shown, '#', sizeof shown);
      // Sizes run from 0 to 39, within the 64 bytes of the buffer. Size 0 has no room even for the
      // terminator and must be reported as a failure.
      const auto size = static_cast<std::uint32_t>(rng() % 40);
      const bool shown_ok = params->value_to_text(inst->get(), p.clap_id, value, shown, size);
      ASSERT_EQ(shown_ok, size > 0);
      std::string typed;
      if (shown_ok) {
        const std::size_t n = strnlen(shown, size);
        ASSERT_LT(n, size);
        typed.assign(shown, n);
        // Walks the text one character at a time. A character cut in half by a short buffer gives
        // length 0, and stopping there also keeps the loop from standing still.
        for (std::size_t i = 0; i < n;) {
          const std::size_t len = json::utf8_sequence_length(std::string_view(typed).substr(i));
          ASSERT_GT(len, 0u) << typed;
          i += len;
        }
      }
      // Some texts stay exactly as shown, so the plug-in's own output is parsed back as well.
      if (rng() % 2) typed = mutate(typed, rng);
      if (rng() % 5 == 0) typed = token_soup(rng);
      typed.erase(std::find(typed.begin(), typed.end(), '\0'), typed.end());  // a C string for the host
      // A marker value: a refused text must leave the output untouched.
      double v = 424242.0;
      if (params->text_to_value(inst->get(), p.clap_id, typed.c_str(), &v)) {
        ASSERT_TRUE(std::isfinite(v)) << typed;
        ASSERT_GE(v, p.min) << p.id << " '" << typed << "'";
        ASSERT_LE(v, p.max) << p.id << " '" << typed << "'";
        if (p.stepped()) {
          ASSERT_EQ(v, std::round(v)) << typed;
        }
      } else {
        ASSERT_EQ(v, 424242.0);
      }
    }
  }

  // Still a working instance: a good state loads with all its values.
  const std::string good = seeds[0];
  TextStream stream(good);
  ASSERT_TRUE(comp_state->load(comp.get(), stream.clap()));
  // Comparing saved texts covers the parameter values and the state text together.
  EXPECT_EQ(saved(comp), settled);
  clap_process_t p = io.process(128);
  EXPECT_NE(comp->process(comp.get(), &p), CLAP_PROCESS_ERROR);
  comp->deactivate(comp.get());
}

}  // namespace
}  // namespace brovane
