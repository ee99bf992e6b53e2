// The synthesizer through its VST3 bundle: note events from the host's event bus reach
// the instrument at their offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tools/plughost/vst3_session.hpp"

namespace {

using brovane::plughost::Vst3Session;

#ifdef BROVANE_SYNTH_VST3
TEST(SynthBundle, ANoteEventPlaysAndItsReleaseEnds) {
  auto opened = Vst3Session::open(BROVANE_SYNTH_VST3);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Vst3Session>>(opened));
  auto& s = *std::get<std::unique_ptr<Vst3Session>>(opened);
  ASSERT_TRUE(s.create());
  ASSERT_EQ(s.component->getBusCount(vst3::kEvent, vst3::kInput), 1);
  ASSERT_TRUE(s.activate(48000.0, 512, false));
  std::vector<float> l(512), r(512);
  // Runs one 512-frame block with the requested event at offset 0 and returns the peak of the left
  // channel. Clearing the event list first keeps the previous block's note from being sent again.
  auto block_peak = [&](bool note_on, bool note_off) {
    s.events_in.clear();
    vst3::Event e{};
    e.sampleOffset = 0;
    if (note_on) {
      e.type = vst3::kNoteOnEvent;
      e.noteOn = {0, 60, 0.0f, 0.8f, 0, -1};
      s.events_in.addEvent(e);
    }
    if (note_off) {
      e.type = vst3::kNoteOffEvent;
      // The note-off has the same channel and pitch as the note-on, and both carry note id -1, so
      // the pitch is what ties them together.
      e.noteOff = {0, 60, 0.0f, -1, 0.0f};
      s.events_in.addEvent(e);
    }
    double peak = 0.0;
    EXPECT_EQ(s.run_block({}, {}, {l.data(), r.data()}, 512, 0, {}), vst3::kResultOk);
    for (float v : l) peak = std::max(peak, std::fabs(static_cast<double>(v)));
    return peak;
  };
  EXPECT_EQ(block_peak(false, false), 0.0);
  const double first = block_peak(true, false);
  // The louder of the first two blocks counts, so a slow onset may take about 21 ms to pass 0.01.
  EXPECT_GT(std::max(first, block_peak(false, false)), 0.01) << "the note sounds";
  block_peak(false, true);
  double last = 1.0;
  // Allows up to 400 blocks, 204800 frames or about 4.3 s, and stops early at exact silence. A
  // tail that only falls below 1e-4 passes too.
  for (int i = 0; i < 400 && last > 0.0; ++i) last = block_peak(false, false);
  EXPECT_LT(last, 1e-4) << "the release ends";
}
#endif

}  // namespace
