// Glorn's factory presets from end to end: "glorn_patch" naming a preset, run from the
// device's editor, reaches the host as parameter events and the state text, and the
// instance then plays the preset's phrase at the bank's loudness.
#include <map>

#include "engine/devices/dynamics/limiter/integrated_loudness.hpp"
#include "engine/devices/glorn/glorn_phrase.hpp"
#include "engine/devices/glorn/glorn_presets.hpp"
#include "tests/editor/editor_fixture.hpp"

namespace brovane::testing {
namespace {

TEST(GlornCommandsEndToEnd, AFactoryPresetReachesTheHostAndPlaysAtTheBankLoudness) {
  // Both locals are declared before the panel that captures them by reference, so they outlive it.
  std::function<void(EditorPanelContext&)> action;
  std::optional<std::string> seen_state;
  ScopedTestPanel panel([&](EditorPanelContext& editor, Ui&, const Rect&, PanelSnapshot* snapshot) {
    // The state text is read before the pending action runs, so a call that runs a command records
    // the text from before it.
    if (snapshot) seen_state = snapshot->state_text;
    // Emptying the action before calling it makes the command run once, however many frames are
    // drawn.
    if (action) std::exchange(action, nullptr)(editor);
  });
  GuiHost host;
  Instance inst("glorn", host.clap());
  EditorState& state = headless_editor(inst);
  // Running at the phrase's own rate lets note positions serve directly as frame offsets, and the
  // loudness is measured at that rate too.
  ASSERT_TRUE(inst->activate(inst.get(), kGlornPhraseRate, 1, 1024));
  ASSERT_TRUE(inst->start_processing(inst.get()));

  action = [](EditorPanelContext& e) { e.run_command("glorn_patch", {{"preset", "Rubber Funk"}}); };
  headless_frame(state);
  // The first frame runs the command; this one lets the panel see the resulting state text.
  headless_frame(state);
  EXPECT_EQ(seen_state, R"({"preset":"Rubber Funk"})");

  PortBuffers io(1024);
  std::map<clap_id, double> values = param_events_sent(inst, host, io, 0, 4);
  const auto funk = find_glorn_preset(glorn_factory_presets(), "Rubber Funk");
  ASSERT_TRUE(funk);
  for (const char* row : {"cutoff", "resonance", "level_db", "osc2_octave"}) {
    // Checked first because operator[] would insert 0.0 for a missing row, which could pass for a
    // preset value of zero.
    ASSERT_TRUE(values.contains(inst.clap_id_of(row))) << row;
    EXPECT_EQ(values[inst.clap_id_of(row)], funk.value()->params.at(row)) << row;
  }

  // The bank's phrase for a bass, through the plug-in.
  const GlornPhrase phrase = glorn_phrase("bass");
  std::vector<float> left, right;
  InputEvents notes;
  for (std::size_t at = 0; at < phrase.frames; at += 1024) {
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(1024, phrase.frames - at));
    notes.clear();
    for (const GlornPhraseNote& k : phrase.notes) {
      // The block's range is half open: with at = 1024 and n = 1024, a note at 1500 gets offset
      // 476, and one at 2048 waits for the next block.
      if (k.at < at || k.at >= at + n) continue;
      notes.note(k.on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, static_cast<std::uint32_t>(k.at - at), k.note, 0,
                 k.on ? 100.0 / 127.0 : 0.0);
    }
    const clap_process_t p = io.process(n, 0, notes.clap(), nullptr);
    ASSERT_NE(inst->process(inst.get(), &p), CLAP_PROCESS_ERROR);
    // Only n samples are taken, as the last block may be shorter than the buffer.
    left.insert(left.end(), io.out(0).begin(), io.out(0).begin() + n);
    right.insert(right.end(), io.out(1).begin(), io.out(1).begin() + n);
  }
  EXPECT_NEAR(integrated_loudness(left, right, kGlornPhraseRate), kGlornPhraseLufs, 0.5);
  inst->stop_processing(inst.get());
  inst->deactivate(inst.get());
}

}  // namespace
}  // namespace brovane::testing
