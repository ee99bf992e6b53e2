// Stepped controls and switches of the FET and opto compressors through the plug-in's
// parameters: a value between steps reads back as its step and sounds exactly like it,
// and the FET's snapped ratio keeps its step's characteristic on a full-scale square.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clap-plugins/instance.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane {
namespace {

using testing::InputEvents;
using testing::Instance;
using testing::PortBuffers;
using testing::TestHost;

struct Rendered {
  std::vector<float> left;
  double read_back = 0.0;
};

// Two seconds of a 0 dBFS 1 kHz square through a new instance of `device`, with the
// given parameter values sent in the first block.
Rendered render(const char* device, const std::vector<std::pair<const char*, double>>& values,
                const char* read_id) {
  constexpr std::uint32_t kBlock = 512;
  TestHost host;
  Instance inst(device, host.clap());
  EXPECT_TRUE(inst->activate(inst.get(), 48000.0, 1, kBlock));
  EXPECT_TRUE(inst->start_processing(inst.get()));
  const std::vector<float> square = device_test::square_wave(96256, 1.0, 1000.0, 48000.0);
  PortBuffers io(kBlock);
  InputEvents first, none;
  for (const auto& [id, v] : values) first.param(0, inst.clap_id_of(id), v);
  Rendered r;
  for (std::size_t at = 0; at < square.size(); at += kBlock) {
    for (int c = 0; c < 2; ++c) std::copy_n(square.begin() + at, kBlock, io.in(0, c).begin());
    const clap_process_t p = io.process(kBlock, 1, at == 0 ? first.clap() : none.clap());
    EXPECT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_CONTINUE);
    r.left.insert(r.left.end(), io.out(0).begin(), io.out(0).end());
  }
  const auto* params = inst.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  EXPECT_TRUE(params->get_value(inst.get(), inst.clap_id_of(read_id), &r.read_back));
  inst->stop_processing(inst.get());
  inst->deactivate(inst.get());
  return r;
}

TEST(ClassicSteps, ValuesBetweenStepsReadBackAndSoundAsTheirStep) {
  struct Case {
    const char* device;
    const char* id;
    double value;
    double step;
  };
  const Case cases[] = {
      {"fet", "ratio", 15.7, 20.0}, {"fet", "ratio", 15.4, 12.0}, {"fet", "ratio", 5.7, 8.0},
      {"fet", "all", 0.5, 1.0},     {"fet", "all", 0.4999, 0.0},  {"opto", "limit", 0.5, 1.0},
      {"opto", "limit", 0.49, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.id + " " + std::to_string(c.value));
    // The FET at unity drive, so that the square sits 10 dB over its threshold.
    const bool fet = std::string(c.device) == "fet";
    auto values = [&](double v) {
      std::vector<std::pair<const char*, double>> out = {{c.id, v}};
      if (fet) out.push_back({"input_db", 0.0});
      return out;
    };
    const Rendered between = render(c.device, values(c.value), c.id);
    const Rendered at_step = render(c.device, values(c.step), c.id);
    EXPECT_EQ(between.read_back, c.step);
    EXPECT_EQ(between.left, at_step.left);
  }
}

// Ratio 15.7 acts as 20:1: 9.5 dB of reduction, the output peak at -9.47 dBFS.
TEST(ClassicSteps, FetRatioBetweenStepsCompressesAtItsStep) {
  const Rendered r = render("fet", {{"input_db", 0.0}, {"ratio", 15.7}}, "ratio");
  EXPECT_NEAR(
      device_test::gain_to_db(device_test::peak(r.left, r.left.size() - 4800, r.left.size())),
      -9.47, 0.01);
}

}  // namespace
}  // namespace brovane
