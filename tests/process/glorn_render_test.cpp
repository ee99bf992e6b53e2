// Glorn's arpeggiator through its plug-in file, rendered by plughost: on the free clock
// while the host is stopped, on the song's grid while it plays (at another tempo), and
// across a loop of the song with the key held.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/audio_decode.hpp"
#include "tests/validate/validate_run.hpp"

namespace brovane::glorn_render_test {
namespace {

#ifdef BROVANE_GLORN_CLAP

// A short, percussive sound on one clean oscillator, the arpeggiator on at 1/16.
const std::string kPercussive =
    " --param arp_on=1 --param mix_osc2=0 --param osc1_wave=0 --param cutoff=20000 --param resonance=0"
    " --param age=0 --param env_amount=0 --param aenv_attack_ms=0.5 --param aenv_decay_ms=40"
    " --param aenv_sustain=0.4 --param aenv_release_ms=5 --param aenv_velocity=0";

std::vector<float> render(const std::string& options) {
  const std::string out =
      (std::filesystem::temp_directory_path() / ("glorn-" + std::to_string(::getpid()) + ".wav")).string();
  const testing::CommandRun r = testing::run_command(std::string(BROVANE_PLUGHOST) + " render " + BROVANE_GLORN_CLAP +
                                                     kPercussive + " --out " + out + " " + options);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  auto wav = decode_audio_file(out);
  std::filesystem::remove(out);
  if (!wav) {
    ADD_FAILURE() << wav.message();
    return {};
  }
  return wav.value().channels[0];
}

// Frames where the output rises out of at least 500 frames of silence.
std::vector<std::size_t> onsets(const std::vector<float>& x) {
  std::vector<std::size_t> out;
  std::size_t quiet = 500;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) > 1e-3f) {
      if (quiet >= 500) out.push_back(i);
      quiet = 0;
    } else if (std::fabs(x[i]) < 1e-5f) {
      ++quiet;
    }
  }
  return out;
}

double rms(const std::vector<float>& x, std::size_t a, std::size_t b) {
  double e = 0.0;
  for (std::size_t i = a; i < b; ++i) e += static_cast<double>(x[i]) * x[i];
  return std::sqrt(e / static_cast<double>(b - a));
}

// Onsets on a grid: each within a few frames of its step's time.
void expect_grid(const std::vector<std::size_t>& on, std::size_t first, std::size_t step, std::size_t count,
                 const char* name) {
  ASSERT_GE(on.size(), count) << name;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_GE(on[i] + 2, first + i * step) << name << " step " << i;
    EXPECT_LE(on[i], first + i * step + 60) << name << " step " << i;  // latency and attack
  }
}

TEST(GlornRender, ArpeggioFollowsTheHostClock) {
  const std::string key = " --seconds 1 --note 60:100:0.11:0.9 --param arp_gate=0.05";
  // Stopped at 120 BPM: the first step at the key (frame 5279 of the note's edge), then
  // every 6000 frames.
  expect_grid(onsets(render(key + " --play 0")), 5279, 6000, 7, "stopped");
  // Playing at 150 BPM from song position 0: the next grid step after the key (9600),
  // then every 4800 frames until the key is let go at 43200.
  expect_grid(onsets(render(key + " --play 1 --tempo 150")), 9600, 4800, 7, "playing");
}

TEST(GlornRender, SongLoopLeavesNoNoteHanging) {
  // The song loops from 0.4 s (19200) back to 0 while the note of step 3 (18000 to
  // 21000) sounds; the steps go on at song position 0, 6000 ...
  const std::vector<float> x = render(" --seconds 1 --note 60:100:0:1 --play 1 --loop 0:0.4 --block 400");
  ASSERT_EQ(x.size(), 48000u);
  for (std::size_t loop : {19200u, 38400u}) {
    const double note = rms(x, loop + 500, loop + 2900);
    EXPECT_GT(note, 0.02) << loop;
    EXPECT_LT(rms(x, loop + 3600, loop + 5900), note * 1e-2) << loop;
  }
}

#endif

}  // namespace
}  // namespace brovane::glorn_render_test
