// The pitch correction heard through its plug-in file: steady tones rendered by plughost
// from a WAV file come out at the note the correction law should reach, and with MIDI
// targets on, at the note the host holds on the "Notes" port (CLAP notes through plughost,
// MIDI messages through an instance in process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/assets/audio_decode.hpp"
#include "engine/assets/wav_writer.hpp"
#include "tests/devices/tune/tune_fixture.hpp"
#include "tests/support/plugin_harness.hpp"
#include "tests/validate/validate_run.hpp"

namespace brovane::tune_render_test {

// A steady tone 30 cents above A4: C major takes it to A4, a held B takes it to B4.
constexpr double kSharpA4 = 447.69;
constexpr double kA4 = 440.0;
constexpr double kB4 = 493.883;

// Where a stretch of output sits, in seconds, and the pitch it must have there.
struct Stretch {
  double from_s, to_s, hz;
};

void expect_pitches(const std::vector<float>& out, std::initializer_list<Stretch> stretches) {
  for (const Stretch& w : stretches) {
    SCOPED_TRACE(std::to_string(w.from_s) + " s to " + std::to_string(w.to_s) + " s");
    const auto from = static_cast<std::size_t>(w.from_s * 48000.0);
    const auto to = static_cast<std::size_t>(w.to_s * 48000.0);
    ASSERT_LE(to, out.size());
    EXPECT_NEAR(tune_test::cents(tune_test::measure_f0(out, from, to, w.hz, 48000.0), w.hz), 0.0, 2.0);
  }
}

// MIDI messages on the note port of an instance in process reach the correction.
TEST(TuneNotes, MidiMessagesOnTheNotePortAreTheTargets) {
  testing::TestHost host;
  testing::Instance inst("tune", host.clap());
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 512));
  ASSERT_TRUE(inst->start_processing(inst.get()));
  testing::PortBuffers io(512);
  testing::InputEvents in;
  testing::OutputEvents out_events;
  in.param(0, inst.clap_id_of("midi_target"), 1.0);
  struct Message {
    std::size_t frame;
    std::uint8_t status, key, velocity;
  };
  const Message messages[] = {
      {0, 0x93, 71, 100},       // B4 on channel 4
      {48007, 0x83, 71, 0},     // released
      {96003, 0x95, 64, 100},   // E4 on channel 6
      {120000, 0x95, 64, 0},    // a note on at velocity 0 releases
  };
  const std::vector<float> tone = device_test::sine(3 * 48000, 0.5, kSharpA4, 48000.0);
  std::vector<float> out;
  for (std::size_t at = 0; at < tone.size(); at += 512) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(512, tone.size() - at));
    for (const Message& m : messages) {
      if (m.frame >= at && m.frame < at + n) in.midi(static_cast<std::uint32_t>(m.frame - at), m.status, m.key, m.velocity);
    }
    for (int c = 0; c < 2; ++c) std::copy_n(tone.begin() + static_cast<std::ptrdiff_t>(at), n, io.in(0, c).begin());
    const clap_process_t p = io.process(n, 1, in.clap(), out_events.clap());
    ASSERT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_CONTINUE);
    in.clear();
    out_events.clear();
    out.insert(out.end(), io.out(0).begin(), io.out(0).begin() + n);
  }
  inst->stop_processing(inst.get());
  inst->deactivate(inst.get());
  // E4 is the held class's nearest octave to a voice at A4 + 30 cents.
  expect_pitches(out, {{0.6, 1.0, kB4}, {1.6, 2.0, kA4}, {2.2, 2.5, 329.628}, {2.75, 3.0, kA4}});
}

#ifdef BROVANE_TUNE_CLAP

using namespace tune_test;

TEST(TuneRender, PlugInFileCorrectsTheTones) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string tag = std::to_string(::getpid());
  const std::string in = (dir / ("tune-in-" + tag + ".wav")).string();
  const std::string out = (dir / ("tune-out-" + tag + ".wav")).string();
  for (const CorrectionCase& c : correction_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<float> tone = device_test::sine(24000, 0.5, c.input_hz, 48000.0);
    ASSERT_TRUE(write_wav_file(in, {tone, tone}, 2, 48000.0, 32));
    std::string cmd = std::string(BROVANE_PLUGHOST) + " render " + BROVANE_TUNE_CLAP + " --in " + in +
                      " --out " + out;
    for (const auto& [id, v] : instant(c.params)) {
      if (id[0] != '_') cmd += " --param " + id + "=" + std::to_string(v);
    }
    const testing::CommandRun r = testing::run_command(cmd);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const auto wav = decode_audio_file(out);
    ASSERT_TRUE(wav) << wav.message();
    const std::vector<float>& left = wav.value().channels[0];
    ASSERT_EQ(left.size(), 24000u);
    EXPECT_NEAR(cents(measure_f0(left, 12000, 24000, c.output_hz, 48000.0), c.output_hz), 0.0, 3.0);
  }
  std::filesystem::remove(in);
  std::filesystem::remove(out);
}

// Notes plughost holds on the file's "Notes" port while it renders a tone: with MIDI
// targets on they are the only targets while held, the scale applies before and after;
// with them off the notes change nothing.
TEST(TuneRender, HeldNotesFromTheHostAreTheTargets) {
  struct Case {
    const char* name;
    const char* args;
    std::initializer_list<Stretch> expected;
  };
  const Case cases[] = {
      {"B4 held for a second", " --param midi_target=1 --note 71:100:0:1", {{0.6, 1.0, kB4}, {1.6, 2.0, kA4}}},
      {"B4 held from the middle", " --param midi_target=1 --note 71:100:1:3", {{0.5, 0.9, kA4}, {1.6, 2.0, kB4}}},
      {"no note held", " --param midi_target=1", {{0.6, 2.0, kA4}}},
      {"MIDI targets off", " --note 71:100:0:2", {{0.6, 2.0, kA4}}},
  };
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string tag = std::to_string(::getpid());
  const std::string in = (dir / ("tune-notes-in-" + tag + ".wav")).string();
  const std::string out = (dir / ("tune-notes-out-" + tag + ".wav")).string();
  const std::vector<float> tone = device_test::sine(2 * 48000, 0.5, kSharpA4, 48000.0);
  ASSERT_TRUE(write_wav_file(in, {tone, tone}, 2, 48000.0, 32));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::CommandRun r = testing::run_command(std::string(BROVANE_PLUGHOST) + " render " +
                                                       BROVANE_TUNE_CLAP + " --in " + in + " --out " + out + c.args);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const auto wav = decode_audio_file(out);
    ASSERT_TRUE(wav) << wav.message();
    ASSERT_EQ(wav.value().channels[0].size(), tone.size());
    expect_pitches(wav.value().channels[0], c.expected);
  }
  std::filesystem::remove(in);
  std::filesystem::remove(out);
}

#endif

}  // namespace brovane::tune_render_test
