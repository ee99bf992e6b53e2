// The compressor through its real VST3 bundle: class, parameters, sample-accurate
// automation, state and the sidechain, with plughost's VST3 session as the host.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "tools/plughost/vst3_session.hpp"

namespace {

using brovane::plughost::Vst3Point;
using brovane::plughost::Vst3Session;

// The test signals and the activation share this rate; if they differed, the tones would reach the
// compressor at other frequencies than intended.
constexpr double kRate = 48000.0;

// Opening gives either a session or some other alternative, and creating the instance can fail on
// its own. Both failures become a null pointer, which callers have to check before use.
std::unique_ptr<Vst3Session> open_compressor() {
  auto s = Vst3Session::open(BROVANE_COMPRESSOR_VST3);
  if (!std::holds_alternative<std::unique_ptr<Vst3Session>>(s)) return nullptr;
  auto session = std::move(std::get<std::unique_ptr<Vst3Session>>(s));
  if (!session->create()) return nullptr;
  return session;
}

// An unknown title gives 0xFFFFFFFF, the value VST3 reserves for no parameter, so a renamed
// parameter does not silently act on another one.
vst3::ParamID id_of(Vst3Session& s, const char* title) {
  auto info = s.find_param(title);
  return info ? info->id : 0xFFFFFFFFu;
}

std::vector<float> sine(double hz, double amplitude, std::size_t frames) {
  std::vector<float> v(frames);
  for (std::size_t i = 0; i < frames; ++i)
    v[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
  return v;
}

// At 100 Hz the period is 480 frames: 240 at plus the amplitude, then 240 at minus. The magnitude
// stays constant, which makes it a steady key signal.
std::vector<float> square(double hz, double amplitude, std::size_t frames) {
  std::vector<float> v(frames);
  const double period = kRate / hz;
  for (std::size_t i = 0; i < frames; ++i)
    v[i] = static_cast<float>(std::fmod(static_cast<double>(i), period) < period / 2 ? amplitude : -amplitude);
  return v;
}

// Renders `in` (both channels) through the session in blocks, with an optional key.
std::vector<float> render(Vst3Session& s, const std::vector<float>& in, const std::vector<float>* key,
                          const std::vector<Vst3Point>& points, int block = 512) {
  // Both outputs are rendered, but only the left one is returned, since both channels get the same
  // input. A key has to be at least as long as the input, because it is read at the same
  // positions.
  std::vector<float> l(in.size()), r(in.size());
  for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block)) {
    // The last block may be shorter: 24000 frames in blocks of 512 end with one of 448.
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
    std::vector<const float*> keys;
    if (key) keys = {key->data() + at, key->data() + at};
    // Each block gets the whole point list together with its own start frame, so the points carry
    // absolute positions and not offsets into a block. The check is an expectation because gtest's
    // fatal assertions can't be used in a function that returns a value.
    EXPECT_EQ(s.run_block({in.data() + at, in.data() + at}, keys, {l.data() + at, r.data() + at}, n,
                          static_cast<std::int64_t>(at), points),
              vst3::kResultOk);
  }
  return l;
}

double peak_dbfs(const std::vector<float>& v, std::size_t from) {
  double peak = 0.0;
  for (std::size_t i = from; i < v.size(); ++i) peak = std::max(peak, std::fabs(static_cast<double>(v[i])));
  // The floor of 1e-9 makes pure silence read as -180 dB instead of minus infinity.
  return 20.0 * std::log10(std::max(peak, 1e-9));
}

TEST(CompressorBundle, ParametersKeepTheirClapIdsAndTexts) {
  auto s = open_compressor();
  ASSERT_TRUE(s);
  EXPECT_EQ(vst3::host::id_hex(s->class_info.cid), "E39869A466BB585880290D58BAF79524");
  EXPECT_STREQ(s->class_info.name, "Compressor");
  EXPECT_STREQ(s->class_info.subCategories, "Fx|Dynamics");
  ASSERT_EQ(s->controller->getParameterCount(), 11);
  const auto threshold = s->find_param("Threshold");
  const auto external = s->find_param("External Sidechain");
  ASSERT_TRUE(threshold && external);
  EXPECT_EQ(threshold->id, 1483401699u);
  EXPECT_EQ(external->id, 9333635u);
  EXPECT_EQ(external->stepCount, 1);
  EXPECT_EQ(threshold->stepCount, 0);
  struct TextCase {
    double normalized;
    const char* text;
  };
  // The threshold runs linearly from -60 to 0 dB, so 0.7 gives -60 + 42 = -18 and 0.25 gives -45.
  // The typed -12 dB below goes the other way: 48 / 60 = 0.8.
  for (const TextCase& c : {TextCase{0.7, "-18.0 dB"}, TextCase{0.25, "-45.0 dB"}}) {
    vst3::String128 text{};
    ASSERT_EQ(s->controller->getParamStringByValue(threshold->id, c.normalized, text), vst3::kResultOk);
    EXPECT_EQ(vst3::host::narrow(text), c.text);
  }
  vst3::String128 typed{};
  vst3::host::widen("-12 dB", typed, 128);
  vst3::ParamValue v = -1;
  ASSERT_EQ(s->controller->getParamValueByString(threshold->id, typed, v), vst3::kResultOk);
  EXPECT_NEAR(v, 0.8, 1e-12);
}

TEST(CompressorBundle, EveryAutomationPointActsOnTheSixteenFrameGrid) {
  auto s = open_compressor();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->activate(kRate, 512, false));
  const vst3::ParamID makeup = id_of(*s, "Makeup");
  const std::vector<float> in = sine(1000.0, 0.01, 1024);  // -40 dBFS: far below the threshold
  // +6 dB at offset 37 of the second block, back to 0 dB at offset 300 of it.
  const std::vector<Vst3Point> points = {{512 + 37, makeup, 0.5}, {512 + 300, makeup, 1.0 / 3.0}};
  const std::vector<float> out = render(*s, in, nullptr, points);
  // Sums of output times input over input squared give the gain that fits the stretch best.
  // Dividing sample by sample would fail near the zero crossings of the sine.
  auto gain_over = [&](std::size_t from, std::size_t to) {
    double num = 0.0, den = 0.0;
    for (std::size_t i = from; i < to; ++i) {
      num += static_cast<double>(out[i]) * in[i];
      den += static_cast<double>(in[i]) * in[i];
    }
    return num / den;
  };
  // Changes take effect on a 16-frame grid, at the step the point falls in: offset 37 acts from
  // 32, and 300 acts from 288. The +6 dB stretch therefore lies between those two, with a factor
  // of 10^(6/20) = 1.9953.
  EXPECT_NEAR(gain_over(256, 512 + 32), 1.0, 1e-3);
  EXPECT_NEAR(gain_over(512 + 32, 512 + 288), 1.9953, 2e-3) << "from frame 32 of the block";
  EXPECT_NEAR(gain_over(512 + 288, 1024), 1.0, 1e-3) << "the second point acts too";
}

TEST(CompressorBundle, StateCarriesToANewInstanceInPiecesAndBadStatesChangeNothing) {
  auto s = open_compressor();
  ASSERT_TRUE(s);
  const vst3::ParamID threshold = id_of(*s, "Threshold");
  const vst3::ParamID external = id_of(*s, "External Sidechain");
  // The session is never activated here, so the values have to reach the state without a process
  // call.
  s->controller->setParamNormalized(threshold, 0.25);
  s->controller->setParamNormalized(external, 1.0);
  ASSERT_NEAR(s->controller->getParamNormalized(threshold), 0.25, 1e-9);
  vst3::host::MemoryStream saved;
  ASSERT_EQ(s->component->getState(&saved), vst3::kResultOk);
  ASSERT_FALSE(saved.bytes().empty());

  for (int piece : {17, 23}) {
    auto fresh = open_compressor();
    ASSERT_TRUE(fresh);
    vst3::host::MemoryStream in(saved.bytes());
    in.read_piece = piece;
    ASSERT_EQ(fresh->component->setState(&in), vst3::kResultOk) << piece;
    // Loading has read the stream to its end. Hosts pass the same state to the controller next, so
    // it starts again from the first byte.
    in.rewind();
    EXPECT_EQ(fresh->controller->setComponentState(&in), vst3::kResultOk);
    EXPECT_NEAR(fresh->controller->getParamNormalized(threshold), 0.25, 1e-9) << piece;
    EXPECT_DOUBLE_EQ(fresh->controller->getParamNormalized(external), 1.0) << piece;
    vst3::host::MemoryStream again;
    ASSERT_EQ(fresh->component->getState(&again), vst3::kResultOk);
    EXPECT_EQ(again.bytes(), saved.bytes()) << piece;

    vst3::host::MemoryStream empty;
    EXPECT_EQ(fresh->component->setState(&empty), vst3::kResultFalse);
    // The garbage is as long as a real state, so it can't be refused for its length alone.
    vst3::host::MemoryStream garbage(std::vector<std::uint8_t>(saved.bytes().size(), 0x7B));
    EXPECT_EQ(fresh->component->setState(&garbage), vst3::kResultFalse);
    EXPECT_NEAR(fresh->controller->getParamNormalized(threshold), 0.25, 1e-9) << "nothing changed";
  }
}

// External is the plugin's own switch parameter, while the key bus is switched by the host. The
// key only counts when both are on.
struct SidechainCase {
  const char* name;
  bool external;
  bool key_bus_active;
  double expected_peak_dbfs;
};

TEST(CompressorBundle, TheSidechainBusKeysTheCompressorOnlyWhenActiveAndSwitchedOn) {
  // The threshold is -30 dB and the input peaks at -12. The key at 0 dBFS lies 30 dB over it and
  // takes off 28.5 dB, which fits a ratio of 20:1, so the output peaks at -40.5. With the bus
  // inactive the key is silent and nothing is reduced. With the switch off the input keys itself,
  // lies only 18 dB over and loses about 16.8 dB.
  const SidechainCase cases[] = {
      {"external key on", true, true, -40.5},
      {"key bus inactive", true, false, -12.0},
      {"external key off", false, true, -28.78},
  };
  const std::size_t frames = 24000;
  const std::vector<float> in = sine(1000.0, std::pow(10.0, -12.0 / 20.0), frames);
  const std::vector<float> key = square(100.0, 1.0, frames);
  for (const SidechainCase& c : cases) {
    auto s = open_compressor();
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->activate(kRate, 512, c.key_bus_active));
    // All settings arrive as points at frame 0, so they apply from the first block on. The knee is
    // at its lowest value, which keeps the expected levels easy to work out.
    const std::vector<Vst3Point> points = {{0, id_of(*s, "Threshold"), 0.5},  {0, id_of(*s, "Ratio"), 1.0},
                                           {0, id_of(*s, "Knee"), 0.0},       {0, id_of(*s, "Attack"), 0.0},
                                           {0, id_of(*s, "Release"), 0.0},
                                           {0, id_of(*s, "External Sidechain"), c.external ? 1.0 : 0.0}};
    // The key is passed in every case, even with its bus inactive, so the result shows that the
    // flags decide and not the presence of buffers.
    const std::vector<float> out = render(*s, in, &key, points);
    // Only the second half is measured, after the gain has settled.
    EXPECT_NEAR(peak_dbfs(out, frames / 2), c.expected_peak_dbfs, 0.05) << c.name;
  }
}


}  // namespace
