// Zarv's SYNTH, MOD and FX views end to end: zarv.clap loaded as a host loads it, its
// editor shown on a private Xvfb server and driven with X pointer events aimed through a
// headless twin of the panel. Each gesture reaches the host and then the sound:
// - SYNTH: the filter's CUTOFF knob dragged 95 points down is one gesture ending at
//   632 Hz, and a held saw's harmonics above it sit where the processor alone puts them;
//   "LFO 1" dropped on the knob routes it (the slot's rows reach the host) and the level
//   above the cutoff swings at the LFO's 2 Hz.
// - MOD: LFO 1 on Steps with step 1 dragged to the top, routed to osc1_level through the
//   ADD row at depth 0.25, makes the first 62.5 ms of every 500 ms 2.65 dB louder.
// - FX: the delay tile's lamp turns the delay on and a short note echoes 350 ms later;
//   the reverb tile dropped on dist's puts reverb first and dist second.
// Skipped when zarv.clap is not built.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/xlib_macros_off.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/devices/zarv/zarv_synth.hpp"
#include "engine/dsp/spectrum.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"
#include "tests/support/zarv_panel_twin.hpp"
#include "tests/support/xlib_macros_on.hpp"
#include "tests/fx_editor/shown_editor.hpp"

namespace brovane::testing {
namespace {

constexpr std::uint32_t kBlock = 512;
constexpr double kRate = 48000.0;

#ifdef BROVANE_ZARV_CLAP

// The modulation destination number of a row id (its place in the list, from 1).
double destination_of(std::string_view id) {
  const auto dsts = zarv::mod_destinations();
  for (std::size_t k = 0; k < dsts.size(); ++k) {
    if (zarv::param_rows()[dsts[k]].id == id) return static_cast<double>(k + 1);
  }
  ADD_FAILURE() << id;
  return 0.0;
}

// The shown editor and its twin, with the pointer's gestures made on both.
struct ZarvViews {
  ZarvViews() : e(1400, 900) {}
  bool open() {
    if (!e.x.ok() || !e.open(BROVANE_ZARV_CLAP, "zarv")) return false;
    twin = std::make_unique<ZarvPanelTwin>(e.panel.width(), e.panel.height());
    return true;
  }
  // Values set by the host between blocks (a flush while not processing).
  void host_set(const std::vector<std::pair<std::string_view, double>>& values) {
    InputEvents in;
    for (const auto& [id, v] : values) {
      in.param(0, param_clap_id(id), v);
      twin->set(id, v);
    }
    OutputEvents out;
    e.params->flush(e.plugin, in.clap(), out.clap());
    e.host.run_ticks(e.plugin, 3, std::chrono::milliseconds(50));
    twin->frame();
  }
  HostRecord click(Vec2 at, const std::function<bool()>& done) {
    twin->click(at);
    return e.click(at, done);
  }
  // A drag of the shown editor from `a` to `b`, released once `reached` holds; for a
  // gesture of a parameter, until its end.
  std::size_t drag(Vec2 a, Vec2 b, const std::function<bool()>& reached) {
    const std::size_t from = e.host.flushed.size();
    twin->drag(a, b);
    drag_handle(e.host, e.plugin, *e.pointer, ix(a.x), ix(a.y), ix(b.x), ix(b.y), reached);
    return from;
  }
  // Press, move and release without waiting for a gesture's end (a dragged chip or tile
  // sends a command), then run until `done` holds.
  std::size_t carry(Vec2 a, Vec2 b, const std::function<bool()>& done) {
    const std::size_t from = e.host.flushed.size();
    twin->drag(a, b);
    Pointer& p = *e.pointer;
    p.motion(ix(a.x), ix(a.y), 0);
    e.host.run_ticks(e.plugin, 2, std::chrono::milliseconds(50));
    p.button(true, ix(a.x), ix(a.y));
    e.host.run_ticks(e.plugin, 2, std::chrono::milliseconds(50));
    for (int i = 1; i <= 6; ++i) {
      p.motion(ix(a.x + (b.x - a.x) * static_cast<float>(i) / 6.0f), ix(a.y + (b.y - a.y) * static_cast<float>(i) / 6.0f),
               Button1Mask);
      e.host.run_ticks(e.plugin, 1, std::chrono::milliseconds(40));
    }
    p.button(false, ix(b.x), ix(b.y));
    for (int i = 0; i < 500 && !done(); ++i) e.host.run(e.plugin, std::chrono::milliseconds(20));
    e.host.run_ticks(e.plugin, 3, std::chrono::milliseconds(50));
    return from;
  }
  // The parameter values the host heard from event `from` on, each row's values in order.
  std::map<clap_id, std::vector<double>> heard(std::size_t from) const {
    std::map<clap_id, std::vector<double>> out;
    for (std::size_t i = from; i < e.host.flushed.size(); ++i) {
      if (e.host.flushed.header(i).type != CLAP_EVENT_PARAM_VALUE) continue;
      const auto& v = e.host.flushed.as<clap_event_param_value_t>(i);
      out[v.param_id].push_back(v.value);
    }
    return out;
  }
  // Every row's value as the host holds it, for the processor alone.
  ParamMap host_params() const {
    ParamMap map;
    for (const ParamSpec& row : find_builtin_spec("zarv")->params) map.insert_or_assign(std::string(row.id), e.value(row.id));
    return map;
  }
  static int ix(float v) { return static_cast<int>(std::lround(v)); }

  ShownEditor e;
  std::unique_ptr<ZarvPanelTwin> twin;
};

// Both channels of `blocks` blocks through the plug-in, a note of `key` held from the
// start for `held` blocks (all of them when 0).
std::vector<float> clap_note(const clap_plugin_t* plugin, std::size_t blocks, int key, std::size_t held = 0) {
  return instrument_output(plugin, blocks, [&](std::size_t b, InputEvents& in) {
    if (b == 0) in.note(CLAP_EVENT_NOTE_ON, 0, key, 0, 0.8);
    if (held > 0 && b == held) in.note(CLAP_EVENT_NOTE_OFF, 0, key, 0, 0.0);
  });
}

// The same through the "zarv" processor alone, left channel, with the host's values.
std::vector<float> processor_note(const ParamMap& params, std::size_t blocks, int key) {
  const DeviceEntry* entry = find_device("zarv");
  if (entry == nullptr || entry->create == nullptr) return {};
  std::unique_ptr<Processor> processor = entry->create();
  processor->prepare(static_cast<float>(kRate), kBlock);
  // The tables' message first, as the plug-in sends it: the map then takes them up.
  if (const std::unique_ptr<ProcessorMessage> tables = zarv::zarv_table_message(params, std::nullopt)) {
    processor->message(*tables);
  }
  processor->set_params(params);
  std::vector<float> out, l(kBlock), r(kBlock);
  for (std::size_t b = 0; b < blocks; ++b) {
    std::vector<MidiEvent> events;
    if (b == 0) events.push_back({0, 0x90, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(std::lround(0.8 * 127))});
    ProcessContext context;
    context.events = events;
    context.position = b * kBlock;
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    processor->process(l.data(), r.data(), kBlock, context);
    out.insert(out.end(), l.begin(), l.end());
  }
  return out;
}

// The loudest bin within 3 of `hz` of an 8192-point Hann-windowed spectrum of the
// frames from `first` (dB).
double peak_db(const std::vector<float>& frames, std::size_t first, double hz) {
  constexpr std::size_t kSize = 8192;
  MeterRing ring(kSize);
  for (std::size_t i = first; i < first + kSize; ++i) ring.push(frames[i]);
  SpectrumAnalyzer analyzer = spectrum_analyzer_new(kSize);
  tap_spectrum(analyzer, ring);
  const auto centre = static_cast<std::size_t>(std::lround(hz * static_cast<double>(kSize) / kRate));
  float best = kSpectrumFloorDb;
  for (std::size_t k = centre - 3; k <= centre + 3; ++k) best = std::max(best, analyzer.out[k]);
  return best;
}

// The level (dB) of harmonic `hz` in 2048-frame Goertzel windows every 10 ms from `first`.
std::vector<double> harmonic_track(const std::vector<float>& frames, std::size_t first, double hz) {
  constexpr std::size_t kWindow = 2048, kHop = 480;
  std::vector<double> out;
  const double w = 2.0 * std::numbers::pi * hz / kRate;
  for (std::size_t at = first; at + kWindow <= frames.size(); at += kHop) {
    double re = 0, im = 0;
    for (std::size_t n = 0; n < kWindow; ++n) {
      const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / kWindow);
      const double x = frames[at + n] * hann;
      re += x * std::cos(w * static_cast<double>(n));
      im -= x * std::sin(w * static_cast<double>(n));
    }
    out.push_back(10.0 * std::log10(re * re + im * im + 1e-30));
  }
  return out;
}

// The strongest frequency of a 100-per-second series between 0.5 and 8 Hz (0.01 Hz steps).
double strongest_rate(const std::vector<double>& series) {
  double mean = 0;
  for (const double v : series) mean += v / static_cast<double>(series.size());
  double best = 0, best_power = -1;
  for (double f = 0.5; f <= 8.0; f += 0.01) {
    double re = 0, im = 0;
    for (std::size_t n = 0; n < series.size(); ++n) {
      const double a = 2.0 * std::numbers::pi * f * static_cast<double>(n) / 100.0;
      re += (series[n] - mean) * std::cos(a);
      im += (series[n] - mean) * std::sin(a);
    }
    if (re * re + im * im > best_power) {
      best_power = re * re + im * im;
      best = f;
    }
  }
  return best;
}

double rms_db(const std::vector<float>& frames, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(frames[i]) * frames[i];
  return 10.0 * std::log10(sum / static_cast<double>(to - from) + 1e-30);
}

#endif

TEST(ZarvViewsEditor, CutoffDragAndAnLfoDropReachTheSound) {
#ifndef BROVANE_ZARV_CLAP
  GTEST_SKIP() << "zarv.clap is not in this build";
#else
  ZarvViews v;
  ASSERT_TRUE(v.open()) << xvfb_failure();
  v.host_set({{"filter1_on", 1.0}, {"osc1_table", 1.0}});  // table 1 is "Saw"
  ASSERT_EQ(v.e.value("filter1_on"), 1.0);
  ASSERT_EQ(v.e.value("osc1_table"), 1.0);

  // CUTOFF 95 points down: half its logarithmic scale from 20 kHz.
  const Vec2 knob = v.twin->knob_at("CUTOFF");
  ASSERT_NE(knob.x, 0.0f);
  const double start = v.e.value("filter1_cutoff");
  ASSERT_NEAR(start, 20000.0, 1e-6);
  const std::size_t from = v.drag(knob, {knob.x, knob.y + 95.0f}, [&] { return v.e.value("filter1_cutoff") < 700.0; });
  const double cutoff = one_gesture_value(v.e.host, from, param_clap_id("filter1_cutoff"));
  EXPECT_NEAR(cutoff, std::sqrt(20.0 * 20000.0), 0.5);
  EXPECT_EQ(v.e.value("filter1_cutoff"), cutoff);

  // A held A2: the harmonics from 880 Hz to 2.2 kHz where the processor alone puts them.
  constexpr int kKey = 45;
  const std::size_t blocks = static_cast<std::size_t>(0.6 * kRate / kBlock);
  ASSERT_TRUE(v.e.plugin->start_processing(v.e.plugin));
  const std::vector<float> played = clap_note(v.e.plugin, blocks, kKey);
  v.e.plugin->stop_processing(v.e.plugin);
  const std::vector<float> alone = processor_note(v.host_params(), blocks, kKey);
  ASSERT_EQ(played.size(), alone.size());
  const std::size_t tail = played.size() - 8192;
  for (int k = 8; k <= 20; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(peak_db(played, tail, 110.0 * k), peak_db(alone, tail, 110.0 * k), 0.1);
  }
  // The cutoff is heard: the 20th harmonic lies far under the 2nd.
  EXPECT_LT(peak_db(played, tail, 2200.0), peak_db(played, tail, 220.0) - 30.0);

  // "LFO 1" dropped on the knob: lfo1 drives filter1_cutoff by 0.2 through slot 1.
  const Vec2 chip = v.twin->text_at("LFO 1");
  ASSERT_NE(chip.x, 0.0f);
  const std::size_t dropped = v.carry(chip, knob, [&] { return v.e.value("mod1_amt") != 0.0; });
  const auto heard = v.heard(dropped);
  const std::map<std::string_view, double> slot = {
      {"mod1_src", 5.0}, {"mod1_dst", destination_of("filter1_cutoff")}, {"mod1_amt", 0.2}};
  for (const auto& [id, want] : slot) {
    SCOPED_TRACE(id);
    const auto it = heard.find(param_clap_id(id));
    ASSERT_NE(it, heard.end());
    EXPECT_EQ(it->second, std::vector<double>{want});
    EXPECT_EQ(v.e.value(id), want);
  }
  EXPECT_EQ(heard.size(), slot.size()) << "only the slot's rows change";

  // Two seconds of the held note: the 1.1 kHz harmonic swings with the LFO at 2 Hz.
  ASSERT_TRUE(v.e.plugin->start_processing(v.e.plugin));
  const std::vector<float> swung = clap_note(v.e.plugin, static_cast<std::size_t>(2.5 * kRate / kBlock), kKey);
  v.e.plugin->stop_processing(v.e.plugin);
  const std::vector<double> track = harmonic_track(swung, static_cast<std::size_t>(0.3 * kRate), 1100.0);
  EXPECT_NEAR(strongest_rate(track), 2.0, 0.1);
  const auto [low, high] = std::minmax_element(track.begin(), track.end());
  EXPECT_GT(*high - *low, 6.0);
#endif
}

TEST(ZarvViewsEditor, StepsDrawnAndRoutedThroughTheAddRowPulseTheLevel) {
#ifndef BROVANE_ZARV_CLAP
  GTEST_SKIP() << "zarv.clap is not in this build";
#else
  ZarvViews v;
  ASSERT_TRUE(v.open()) << xvfb_failure();
  v.click(v.twin->text_at("MOD"), [] { return true; });
  v.click(v.twin->text_at("Steps"), [&] { return v.e.value("lfo1_shape") == 7.0; });
  ASSERT_EQ(v.e.value("lfo1_shape"), 7.0);

  // Step 1 up by half the graph's inner height: one gesture of lfo1_s1 ending at 1.
  const Vec2 step = v.twin->lfo_step(0);
  const float half = v.twin->lfo_half_height();
  ASSERT_GT(half, 0.0f);
  const std::size_t from = v.drag(step, {step.x, step.y - half}, [&] { return v.e.value("lfo1_s1") >= 1.0; });
  EXPECT_EQ(one_gesture_value(v.e.host, from, param_clap_id("lfo1_s1")), 1.0);
  EXPECT_EQ(v.e.value("lfo1_s1"), 1.0);

  // The ADD row: "lfo1" as the source, then "osc1_level" as the destination.
  v.twin->frame();
  const Rect source = v.twin->add_row_choice(0);
  const Rect destination = v.twin->add_row_choice(1);
  ASSERT_GT(source.width(), 0.0f);
  v.click(source.center(), [] { return true; });
  v.click(v.twin->popup_item("lfo1"), [&] { return v.e.value("mod1_src") == 5.0; });
  ASSERT_EQ(v.e.value("mod1_src"), 5.0);
  v.click(destination.center(), [] { return true; });
  const std::size_t picked = v.e.host.flushed.size();
  v.click(v.twin->popup_item("osc1_level"), [&] { return v.e.value("mod1_amt") != 0.0; });
  EXPECT_EQ(v.e.value("mod1_dst"), destination_of("osc1_level"));
  EXPECT_EQ(v.e.value("mod1_amt"), 0.25);
  const auto heard = v.heard(picked);
  EXPECT_EQ(heard.size(), 2u) << "the destination and the depth, together";

  // A held note: the first 62.5 ms of every 500 ms at level 0.95, the rest at 0.7.
  ASSERT_TRUE(v.e.plugin->start_processing(v.e.plugin));
  const std::vector<float> out = clap_note(v.e.plugin, static_cast<std::size_t>(2.1 * kRate / kBlock), 57);
  v.e.plugin->stop_processing(v.e.plugin);
  const double want = 20.0 * std::log10(0.95 / 0.7);
  for (int cycle = 1; cycle < 4; ++cycle) {
    SCOPED_TRACE(cycle);
    const auto at = [&](double ms) { return static_cast<std::size_t>((cycle * 500.0 + ms) * kRate / 1000.0); };
    const double loud = rms_db(out, at(10.0), at(55.0));
    const double soft = rms_db(out, at(100.0), at(450.0));
    EXPECT_NEAR(loud - soft, want, 0.1);
  }
#endif
}

TEST(ZarvViewsEditor, DelayLampEchoesAndAReverbDropLeadsTheChain) {
#ifndef BROVANE_ZARV_CLAP
  GTEST_SKIP() << "zarv.clap is not in this build";
#else
  ZarvViews v;
  ASSERT_TRUE(v.open()) << xvfb_failure();
  v.click(v.twin->text_at("FX"), [] { return true; });

  // The delay's lamp: one complete change of fx_delay_on to 1.
  const auto position = [&](std::string_view unit) {
    return static_cast<std::size_t>(std::lround(v.e.value("fx_" + std::string(unit) + "_pos"))) - 1;
  };
  const Rect delay = v.twin->fx_tile(position("delay"));
  const HostRecord rec = v.click({delay.left + 12.0f, delay.top + 13.0f}, [&] { return v.e.value("fx_delay_on") == 1.0; });
  ASSERT_EQ(rec.kinds.size(), 3u);
  EXPECT_EQ(rec.kinds[0], CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(rec.kinds[1], CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(rec.kinds[2], CLAP_EVENT_PARAM_GESTURE_END);
  ASSERT_EQ(rec.values.size(), 1u);
  EXPECT_EQ(rec.values[0].first, param_clap_id("fx_delay_on"));
  EXPECT_EQ(rec.values[0].second, 1.0);

  // A 20 ms C7: the best match of its first 150 ms lies 350 ms later (its period is
  // under half a millisecond, so a neighbouring cycle is still within the tolerance).
  ASSERT_TRUE(v.e.plugin->start_processing(v.e.plugin));
  const std::vector<float> out = clap_note(v.e.plugin, static_cast<std::size_t>(0.8 * kRate / kBlock), 96, 2);
  v.e.plugin->stop_processing(v.e.plugin);
  const std::size_t n = static_cast<std::size_t>(0.15 * kRate);
  std::size_t best = 0;
  double best_sum = -1;
  for (std::size_t lag = static_cast<std::size_t>(0.1 * kRate); lag + n <= out.size() && lag < 0.6 * kRate; ++lag) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(out[i]) * out[i + lag];
    if (sum > best_sum) {
      best_sum = sum;
      best = lag;
    }
  }
  EXPECT_NEAR(static_cast<double>(best) * 1000.0 / kRate, 350.0, 1.0);

  // Reverb's tile onto dist's: reverb first, dist second, the others after in order.
  const std::size_t reverb = position("reverb");
  const Rect dist = v.twin->fx_tile(position("dist"));
  const std::size_t from =
      v.carry(v.twin->fx_tile(reverb).center(), dist.center(), [&] { return v.e.value("fx_reverb_pos") == 1.0; });
  EXPECT_EQ(v.e.value("fx_reverb_pos"), 1.0);
  EXPECT_EQ(v.e.value("fx_dist_pos"), 2.0);
  const auto heard = v.heard(from);
  for (const auto& [id, values] : heard) EXPECT_EQ(values.size(), 1u) << id;
  std::vector<std::pair<double, std::string_view>> chain;
  for (const std::string_view unit : zarv::FX_UNITS) chain.push_back({v.e.value("fx_" + std::string(unit) + "_pos"), unit});
  std::sort(chain.begin(), chain.end());
  ASSERT_GE(chain.size(), 3u);
  EXPECT_EQ(chain[0].second, "reverb");
  EXPECT_EQ(chain[1].second, "dist");
  EXPECT_EQ(chain[2].second, "filter");
  for (std::size_t j = 0; j < chain.size(); ++j) EXPECT_EQ(chain[j].first, static_cast<double>(j + 1)) << chain[j].second;
#endif
}

}  // namespace
}  // namespace brovane::testing
