// The pitch correction through its VST3 bundle: an event input bus beside its audio
// buses, and notes plughost sends on it while rendering a tone become the targets.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/devices/tune/tune_fixture.hpp"
#include "tools/plughost/audio_file.hpp"
#include "tools/plughost/vst3_session.hpp"

namespace tune_bundle_test {

#ifdef BROVANE_TUNE_VST3

namespace fs = std::filesystem;
using brovane::plughost::Vst3Session;

TEST(TuneBundle, OffersANoteBusBesideItsAudioBuses) {
  auto opened = Vst3Session::open(BROVANE_TUNE_VST3);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Vst3Session>>(opened));
  auto& s = *std::get<std::unique_ptr<Vst3Session>>(opened);
  ASSERT_TRUE(s.create());
  EXPECT_EQ(s.component->getBusCount(vst3::kAudio, vst3::kInput), 1);
  EXPECT_EQ(s.component->getBusCount(vst3::kAudio, vst3::kOutput), 1);
  // This one stops the test on failure, because the bus information below is read from index 0 and
  // needs the bus to exist.
  ASSERT_EQ(s.component->getBusCount(vst3::kEvent, vst3::kInput), 1);
  EXPECT_EQ(s.component->getBusCount(vst3::kEvent, vst3::kOutput), 0);
  vst3::BusInfo bus{};
  ASSERT_EQ(s.component->getBusInfo(vst3::kEvent, vst3::kInput, 0, bus), vst3::kResultOk);
  EXPECT_EQ(vst3::host::narrow(bus.name), "Notes");
  EXPECT_EQ(bus.busType, vst3::kMain);
  EXPECT_EQ(bus.flags, vst3::kDefaultActive);
}

// Runs a shell command with its output discarded and returns its exit code, or -1 if it did not
// exit normally, so a crash is not mistaken for an ordinary failure code.
int run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TuneBundle, NotesOnTheEventBusAreTheTargetsWhileHeld) {
  // The process id in the name keeps test processes running side by side out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("tune_bundle_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string();
  brovane::plughost::Audio tone;
  tone.rate = 48000;
  // 30 cents above A4: C major takes it to A4, a held B to B4.
  tone.channels.assign(2, brovane::device_test::sine(2 * 48000, 0.5, 447.69, 48000.0));
  ASSERT_EQ(brovane::plughost::write_wav(in, tone), "");
  // Everything but the note, so the event can be appended to the same command. Paths and the
  // parameter are in single quotes because the line goes through a shell and the parameter name
  // has a space.
  const std::string render = std::string(BROVANE_PLUGHOST) + " vst3 render '" + BROVANE_TUNE_VST3 + "' --in '" + in +
                             "' --out '" + out + "' --param 'Midi Target=1'";
  ASSERT_EQ(run(render + " --note 71:100:0:1"), 0);
  auto audio = brovane::plughost::read_audio(out);
  ASSERT_TRUE(std::holds_alternative<brovane::plughost::Audio>(audio));
  const std::vector<float>& left = std::get<brovane::plughost::Audio>(audio).channels[0];
  // Two seconds at 48 kHz give 96000 frames. The check also ensures that both measuring windows
  // below lie inside the data.
  ASSERT_EQ(left.size(), 96000u);
  using brovane::tune_test::cents;
  using brovane::tune_test::measure_f0;
  // The first window runs from 0.6 to 1.0 s, while the note is held, and the second from 1.6 to
  // 2.0 s, well after it ends. Both leave out the start and the change between targets. Note 71 is
  // two semitones above A4: 440 x 2^(2/12) = 493.883 Hz.
  EXPECT_NEAR(cents(measure_f0(left, 28800, 48000, 493.883, 48000.0), 493.883), 0.0, 2.0) << "B4 held";
  EXPECT_NEAR(cents(measure_f0(left, 76800, 96000, 440.0, 48000.0), 440.0), 0.0, 2.0) << "released";
  // A bundle without an event bus cannot be sent notes.
  EXPECT_EQ(run(std::string(BROVANE_PLUGHOST) + " vst3 render '" + BROVANE_COMPRESSOR_VST3 + "' --in '" + in +
                "' --out '" + out + "' --note 71:100:0:1"),
            1);
  fs::remove_all(dir);
}

#endif

}  // namespace tune_bundle_test
