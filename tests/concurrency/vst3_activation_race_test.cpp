// Hosts may switch a VST3 instance on and off, and process it, from their audio thread
// (Ardour does, inside its process graph) while the UI thread reads and writes values
// and saves the state: for the thread sanitizer, through the compressor's bundle.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tools/plughost/vst3_session.hpp"

namespace vst3_activation_race_test {

using brovane::plughost::Vst3Session;

TEST(Vst3ActivationRace, AudioThreadActivationAgainstMainThreadValuesAndState) {
  auto opened = Vst3Session::open(BROVANE_COMPRESSOR_VST3);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Vst3Session>>(opened));
  Vst3Session& s = *std::get<std::unique_ptr<Vst3Session>>(opened);
  ASSERT_TRUE(s.create());
  ASSERT_TRUE(s.activate(48000.0, 256, false));
  s.deactivate();
  const auto makeup = s.find_param("Makeup");
  ASSERT_TRUE(makeup);

  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<float> in(256, 0.25f), l(256), r(256);
    for (int round = 0; round < 150; ++round) {
      s.component->setActive(1);
      s.processor->setProcessing(1);
      s.run_block({in.data(), in.data()}, {}, {l.data(), r.data()}, 256, 0, {});
      s.processor->setProcessing(0);
      s.component->setActive(0);
    }
    done = true;
  });
  int step = 0;
  while (!done) {
    s.controller->setParamNormalized(makeup->id, (step % 10) / 10.0);
    EXPECT_GE(s.controller->getParamNormalized(makeup->id), 0.0);
    if (step % 8 == 0) {
      vst3::host::MemoryStream stream;
      EXPECT_EQ(s.component->getState(&stream), vst3::kResultOk);
    }
    ++step;
  }
  audio.join();
  s.destroy();
}

}  // namespace vst3_activation_race_test
