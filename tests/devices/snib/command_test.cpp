// The slicer's commands through the dispatcher on snapshot copies, with audio files and
// a recordings folder made here: cuts and re-cuts, the copy in the recordings folder,
// slice edits and the audition note.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "engine/assets/audio_decode.hpp"
#include "engine/assets/pcm/pcm_cache.hpp"
#include "engine/assets/random.hpp"
#include "engine/assets/wav_writer.hpp"
#include "engine/commands/dispatch.hpp"
#include "engine/commands/snib_command.hpp"
#include "engine/devices/snib/recordings/snib_recordings.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::snib_command_test {
namespace {

using Json = nlohmann::ordered_json;
using testing::ScopedEnv;
using testing::TempFolder;

// Decaying noise bursts, each its own noise.
std::vector<float> cmd_bursts(std::size_t n, const std::vector<std::size_t>& starts, float amp = 0.8f) {
  // The buffer starts silent and bursts are added into it, so overlapping ones would sum. Each
  // start must lie within n, because n - s is unsigned. A burst lasts at most 6000 samples, by
  // which point the 1500-sample decay has brought it to about e^-4, or 2 % of its level.
  std::vector<float> v(n, 0.0f);
  std::uint32_t seed = 11;
  for (std::size_t s : starts) {
    const auto noise = device_test::noise(std::min<std::size_t>(n - s, 6000), amp, seed++);
    for (std::size_t i = 0; i < noise.size(); ++i) v[s + i] += noise[i] * std::exp(-static_cast<float>(i) / 1500.0f);
  }
  return v;
}

// every(12000, 12000, 20) gives 12000, 24000 and so on up to 240000.
std::vector<std::size_t> every(std::size_t first, std::size_t step, std::size_t count) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(first + i * step);
  return out;
}

// A folder for the user's files and one for recordings, named by BROVANE_SNIBS_DIR.
struct SnibFiles {
  TempFolder input{"snib-in"};
  TempFolder recordings{"snib-rec"};
  // Members are built in declaration order, so recordings exists before env reads its path, and
  // env is destroyed before the folder it names. Moving env above recordings would read an object
  // not yet built.
  ScopedEnv env{"BROVANE_SNIBS_DIR", recordings.root().string()};

  // The outer vector holds one buffer per channel and so sets the channel count. A failed write is
  // recorded with EXPECT_TRUE, since ASSERT_TRUE cannot be used in a function that returns a
  // value.
  std::string wav(const std::string& name, const std::vector<std::vector<float>>& channels, double rate = 48000.0,
                  std::uint16_t bits = 24) {
    const std::string path = (input.root() / name).string();
    EXPECT_TRUE(write_wav_file(path, channels, static_cast<unsigned>(channels.size()), rate, bits).ok());
    return path;
  }
  // Counts files directly inside the recordings folder; subfolders are neither counted nor
  // entered. Tests compare the number before and after a command to see whether a copy was
  // written.
  std::size_t copies() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(recordings.root())) n += e.is_regular_file();
    return n;
  }
};

// Without a state the snapshot stands for a Snib that has no recording yet.
PanelSnapshot snib_context(std::optional<std::string> state = std::nullopt, double slice = 0.0) {
  PanelSnapshot s;
  s.plugin_id = "snib";
  s.device_id = "snib";
  s.state_text = std::move(state);
  s.params["slice"] = slice;
  return s;
}

// "not mine", "failure: <message>" or the reply's JSON text.
std::string outcome_text(const CommandOutcome& o) {
  // The not-mine case is sorted out first, so reply() is read only for an outcome the slicer
  // claimed.
  if (o.is_not_mine()) return "not mine";
  if (!o.reply().ok()) return "failure: " + o.reply().message();
  return o.reply().value().dump();
}

// The snapshot goes in by reference: a successful command writes its new state and slice selection
// back into s, where the tests read them.
std::string run(PanelSnapshot& s, std::string_view name, const Json& args) {
  return outcome_text(dispatch_command(name, args, s));
}

// Each row runs on a fresh snapshot against one shared recordings folder. Successful rows must
// leave one new copy and a matching state; failing rows must leave both untouched.
TEST(SnibCut, ModesLimitsAndFailures) {
  SnibFiles files;
  // 20 bursts a quarter second apart.
  const std::string many = files.wav("hits.wav", {cmd_bursts(48000 * 6, every(12000, 12000, 20))});
  const std::string silent = files.wav("quiet.wav", {std::vector<float>(48000, 0.0f)});
  // An empty how marks a row that must fail. With reply empty too, as for the missing file, the
  // text after "failure: " is left open. In successful rows reply is not compared; the expected
  // JSON is built from cuts.
  struct Case {
    Json args;
    std::string reply;  // the reply, or "failure: ..."
    std::string how;
    std::size_t cuts;
  };
  // The slices argument is an upper limit: 20 bursts give 16 cuts by default, 20 when 100 are
  // allowed and 1 when 0 is asked for. Values of the wrong kind (7.5, -3, "5", a numeric how) fall
  // back to the default, while an unknown word is an error. The range from 2 to 2.1 s spans 0.1 s
  // of the file and is still refused as empty.
  const Case cases[] = {
      {{{"source", many}, {"how", "syllables"}}, "", "notes", 16},
      {{{"source", many}, {"how", "onsets"}}, "", "transients", 16},
      {{{"source", many}, {"how", 42}}, "", "notes", 16},
      {{{"source", many}, {"how", "Notes"}}, "failure: unknown how 'Notes': notes, transients, grid", "", 0},
      {{{"source", many}, {"slices", 0}}, "", "notes", 1},
      {{{"source", many}, {"slices", 100}}, "", "notes", 20},
      {{{"source", many}, {"slices", 7.5}}, "", "notes", 16},
      {{{"source", many}, {"slices", -3}}, "", "notes", 16},
      {{{"source", many}, {"slices", "5"}}, "", "notes", 16},
      {{{"source", many}, {"how", "grid"}, {"grid", 1}, {"bpm", 120}, {"slices", 48}}, "", "grid", 11},  // the quiet lead-in cell dropped
      {{{"source", many}, {"start", 7}}, "failure: that range of the file is empty", "", 0},
      {{{"source", many}, {"start", 2}, {"end", 2.1}}, "failure: that range of the file is empty", "", 0},
      {{{"source", silent}}, "failure: found nothing to cut in that audio (silent?)", "", 0},
      {{{"source", (files.input.root() / "missing.wav").string()}}, "", "", 0},
      {Json::object(), "failure: this Snib has no recording yet: open or drop an audio file", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const std::size_t before = files.copies();
    PanelSnapshot s = snib_context();
    const std::string got = run(s, "snib", c.args);
    if (c.how.empty()) {
      if (!c.reply.empty()) EXPECT_EQ(got, c.reply);
      EXPECT_EQ(got.rfind("failure: ", 0), 0u);
      EXPECT_FALSE(s.state_text.has_value());
      EXPECT_EQ(files.copies(), before);  // a failed cut writes nothing
      continue;
    }
    // ordered_json keeps insertion order, so comparing dumps also fixes that cuts comes before
    // from in the reply.
    EXPECT_EQ(got, Json({{"cuts", c.cuts}, {"from", "hits"}}).dump());
    const snib::State st = snib::parse_snib_state(s.state_text);
    EXPECT_EQ(st.how, c.how);
    EXPECT_EQ(st.from, "hits");
    EXPECT_EQ(st.slices.size(), c.cuts);
    ASSERT_TRUE(st.source.has_value());
    EXPECT_TRUE(snib::inside_snib_recordings(*st.source));
    EXPECT_NE(*st.source, many);  // the copy plays, never the user's file
    EXPECT_EQ(files.copies(), before + 1);
    // The copy is already decoded in the shared cache, which lets an engine given this state
    // attach it at once instead of starting a loader.
    EXPECT_NE(find_cached_pcm(*st.source), nullptr);
  }

  // Other plug-ins are not the slicer's; the audition never reaches the dispatcher.
  PanelSnapshot other = snib_context();
  // These two calls go straight to run_snib_command, past dispatch_command, to see the slicer's
  // own refusal: one for another plugin_id, one for a command name it does not take.
  other.plugin_id = "zarv";
  EXPECT_EQ(outcome_text(run_snib_command("snib", {{"source", many}}, other)), "not mine");
  PanelSnapshot s = snib_context();
  EXPECT_EQ(outcome_text(run_snib_command("snib_audition", {{"slice", 0}}, s)), "not mine");
}

// Follows one recording through a first cut, a re-cut and states that point elsewhere. A re-cut
// has no source argument and works from the source stored in the state.
TEST(SnibCut, ReCutsTheCopyAndKeepsTheSelectionInRange) {
  SnibFiles files;
  const std::string five = files.wav("a.b.wav", {cmd_bursts(48000 * 3, every(12000, 24000, 5))});
  // Five cuts have indices 0 to 4, so a selection of 12 drops to 4, while 2 is in range and stays.
  for (const auto& [selected, kept] : std::vector<std::pair<double, double>>{{12.0, 4.0}, {2.0, 2.0}}) {
    PanelSnapshot s = snib_context(std::nullopt, selected);
    ASSERT_EQ(run(s, "snib", {{"source", five}}), Json({{"cuts", 5}, {"from", "a.b"}}).dump());
    EXPECT_EQ(s.params["slice"], kept);
  }
  PanelSnapshot s = snib_context();
  ASSERT_EQ(run(s, "snib", {{"source", five}, {"how", "transients"}}), Json({{"cuts", 5}, {"from", "a.b"}}).dump());
  const snib::State first = snib::parse_snib_state(s.state_text);
  const std::size_t copies = files.copies();
  // A re-cut reads the copy again: "start" plays no part, nothing is written.
  ASSERT_EQ(run(s, "snib", {{"how", "grid"}, {"grid", 2}, {"start", 2.5}}), Json({{"cuts", 3}, {"from", "a.b"}}).dump());
  const snib::State again = snib::parse_snib_state(s.state_text);
  // The recording and its shown name carry over from the first cut; how and the slices are
  // replaced.
  EXPECT_EQ(again.source, first.source);
  EXPECT_EQ(again.from, "a.b");
  EXPECT_EQ(again.how, "grid");
  EXPECT_EQ(files.copies(), copies);

  // A state naming a file outside the recordings folder is not read again.
  snib::State foreign = first;
  // This file exists and has just been cut, so the refusal comes from where it lies and not from
  // its content.
  foreign.source = five;
  PanelSnapshot f = snib_context(snib::write_snib_state(foreign));
  EXPECT_EQ(run(f, "snib", Json::object()).rfind("failure: this Snib's recording is not in the recordings folder", 0), 0u);
  // The text of this path begins with the recordings folder and then leaves it through "..", so a
  // plain prefix comparison would accept it. The refusal shows that the path's real place is what
  // counts.
  foreign.source = (files.recordings.root() / ".." / std::filesystem::path(five).parent_path().filename() / "a.b.wav").string();
  f = snib_context(snib::write_snib_state(foreign));
  EXPECT_EQ(run(f, "snib", Json::object()).rfind("failure: this Snib's recording is not in the recordings folder", 0), 0u);
}

// Covers helpers a cut relies on: range reading, display names, the regular-file check and the
// mono mix.
TEST(SnibCut, RangesNamesAndFilesThatAreNoRecordings) {
  SnibFiles files;
  // Ten minutes at 8 kHz, each sample its second's number, as floats.
  std::vector<float> seconds(8000 * 600);
  // Integer division gives the second, so samples in second 30 hold 0.030 and a sample's value
  // tells where in the file it was read.
  for (std::size_t i = 0; i < seconds.size(); ++i) seconds[i] = static_cast<float>(i / 8000) / 1000.0f;
  const std::string tenmin = files.wav("long.wav", {seconds}, 8000.0, 32);
  // Without start or end the range is the first 120 s, 960000 frames at 8 kHz, out of the file's
  // 600 s.
  const auto whole = load_audio_range(tenmin, Json::object());
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole.value().channels[0].size(), 8000u * 120);
  // The 120 s limit counts from start: seconds 30 to 149 are read, so the ends hold 0.030 and
  // 0.149.
  const auto later = load_audio_range(tenmin, {{"start", 30}});
  ASSERT_TRUE(later.ok());
  ASSERT_EQ(later.value().channels[0].size(), 8000u * 120);
  EXPECT_FLOAT_EQ(later.value().channels[0].front(), 0.030f);
  EXPECT_FLOAT_EQ(later.value().channels[0].back(), 0.149f);
  // A negative start counts as 0, so an end of 1 leaves one second, 8000 frames.
  const auto negative = load_audio_range(tenmin, {{"start", -4}, {"end", 1}});
  ASSERT_TRUE(negative.ok());
  EXPECT_EQ(negative.value().channels[0].size(), 8000u);

  // Six channels in: the range, and so the copy, keeps the first two.
  std::vector<std::vector<float>> six;
  for (int c = 0; c < 6; ++c) six.push_back(device_test::sine(9600, 0.1 * (c + 1), 440.0, 48000.0));
  const auto surround = load_audio_range(files.wav("six.wav", six), Json::object());
  ASSERT_TRUE(surround.ok()) << surround.message();
  EXPECT_EQ(surround.value().channels.size(), 2u);

  struct Name {
    const char* path;
    const char* shown;
  };
  // Just the last extension is dropped, and a name that is nothing but a dot and letters is kept
  // whole. A path without a file name and bytes that are not valid UTF-8 both become "Audio".
  for (const Name& n : {Name{"/x/.wav", ".wav"}, Name{"/x/a.b.wav", "a.b"}, Name{"/x/take", "take"},
                        Name{"/x/", "Audio"}, Name{"/x/\xff\xfe.wav", "Audio"}, Name{"/x/é 漢.flac", "é 漢"}}) {
    EXPECT_EQ(recording_display_name(n.path), n.shown) << n.path;
  }

  // A FIFO is refused without being opened for reading (a read would wait forever).
  const std::string fifo = (files.input.root() / "pipe.wav").string();
  // mkfifo returns 0 on success; without the pipe the refusal below would be for a missing file
  // instead.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PanelSnapshot s = snib_context();
  const std::string got = run(s, "snib", {{"source", fifo}});
  EXPECT_NE(got.find("not a regular file"), std::string::npos) << got;
  EXPECT_EQ(files.copies(), 0u);

  EXPECT_TRUE(mix_to_mono({}).empty());
  // The mix averages the first two channels over the shorter one's length: (1 + 3) / 2 = 2 and (2
  // + 0) / 2 = 1. The 3.0 has no partner, and the third channel plays no part.
  EXPECT_EQ(mix_to_mono({{1.0f, 2.0f, 3.0f}, {3.0f, 0.0f}, {9.0f, 9.0f}}), (std::vector<float>{2.0f, 1.0f}));
}

// Checks notes mode on pitched sound: a cut has to land on the consonant, and the reported pitch
// has to be that of the vowel after it.
TEST(SnibCut, SungPhraseIsCutAtItsConsonants) {
  SnibFiles files;
  // Three vowels at MIDI 57, 60 and 64, each after a short consonant burst.
  const float rate = 48000.0f;
  std::vector<float> phrase;
  std::vector<std::size_t> bursts_at;
  std::uint32_t seed = 3;
  for (const double midi : {57.0, 60.0, 64.0}) {
    // Each syllable is 4800 silent samples, 1200 of consonant and 21600 of vowel, 27600 together,
    // so the bursts start at 4800, 32400 and 60000.
    phrase.insert(phrase.end(), 4800, 0.0f);
    bursts_at.push_back(phrase.size());
    const auto consonant = device_test::noise(1200, 0.5, seed++);
    for (std::size_t i = 0; i < consonant.size(); ++i) {
      phrase.push_back(consonant[i] * std::exp(-static_cast<float>(i) / 300.0f));
    }
    // Equal temperament around 440 Hz at MIDI 69: note 57 is 12 semitones lower, which gives 220
    // Hz.
    const double f = 440.0 * std::exp2((midi - 69.0) / 12.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < 21600; ++i) {
      const double t = static_cast<double>(i) / rate;
      // Phase is summed sample by sample, which keeps the wave continuous while a 5 Hz vibrato
      // moves the pitch by up to 0.1 semitone either way.
      phase += 2.0 * std::numbers::pi * f * std::exp2(0.1 / 12.0 * std::sin(2.0 * std::numbers::pi * 5.0 * t)) / rate;
      double v = 0.0;
      for (int h = 1; h <= 5; ++h) v += std::sin(h * phase) / (h * h);
      // Linear 20 ms fades at both ends of the 0.45 s vowel keep steps out of the signal, which
      // could pass for further onsets.
      phrase.push_back(static_cast<float>(0.4 * std::min(1.0, t / 0.02) * std::min(1.0, (0.45 - t) / 0.02) * v));
    }
  }
  phrase.insert(phrase.end(), 4800, 0.0f);
  const std::string path = files.wav("phrase.wav", {phrase, phrase});
  PanelSnapshot s = snib_context();
  ASSERT_EQ(run(s, "snib", {{"source", path}, {"how", "notes"}}), Json({{"cuts", 3}, {"from", "phrase"}}).dump());
  const snib::State st = snib::parse_snib_state(s.state_text);
  const float expected[3] = {57.0f, 60.0f, 64.0f};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(st.slices[i].pitch.has_value());
    // The tolerance of 0.15 semitone leaves room for the 0.1 semitone vibrato.
    EXPECT_NEAR(*st.slices[i].pitch, expected[i], 0.15f);
    // The vowel begins 1200 samples, or 25 ms, after its burst, so a tolerance of 10 ms rejects a
    // cut placed at the vowel.
    EXPECT_NEAR(st.slices[i].s, static_cast<double>(bursts_at[i]) / rate, 0.010);
  }
}

TEST(SnibRecordings, NamesTagsAndFolder) {
  struct Stem {
    const char* display;
    const char* stem;
  };
  // Spaces, dots, brackets and the invalid UTF-8 byte each become an underscore; hyphens and
  // letters or digits of other scripts are kept. "My Take (2)" gets two underscores in a row, for
  // the space and the bracket.
  for (const Stem& c : {Stem{"My Take (2)", "My_Take__2_"}, Stem{"a.b-c", "a_b-c"}, Stem{"é漢٣", "é漢٣"},
                        Stem{"\xff" "x", "_x"}, Stem{"", ""}}) {
    EXPECT_EQ(snib::sanitize_recording_stem(c.display), c.stem) << c.display;
  }
  for (int i = 0; i < 200; ++i) {
    const std::string tag = snib::recording_file_tag("snib");
    // Eleven characters are the five of "snib_" plus six drawn from kTagAlphabet.
    ASSERT_EQ(tag.size(), 11u);
    ASSERT_EQ(tag.substr(0, 5), "snib_");
    for (const char ch : tag.substr(5)) ASSERT_NE(snib::kTagAlphabet.find(ch), std::string_view::npos) << tag;
  }

  TempFolder home("snib-home");
  const ScopedEnv h("HOME", home.root().string());
  const ScopedEnv x("XDG_CONFIG_HOME", std::nullopt);
  // The cast gives both entries the type const char*; with a bare nullptr the element type of the
  // braced list could not be deduced.
  for (const char* value : {"", static_cast<const char*>(nullptr)}) {
    // Set but empty is the same as unset: never the working folder itself.
    const ScopedEnv e("BROVANE_SNIBS_DIR", value ? std::optional<std::string>(value) : std::nullopt);
    EXPECT_EQ(snib::snib_recordings_dir(), home.root() / "Music" / "Brovane" / "Snibs");
  }
}

TEST(SnibRecordings, CopiesAreScaledNewFilesInTheCache) {
  SnibFiles files;
  // Neither "made" nor "here" exists yet, so saving has to create the whole path.
  const ScopedEnv nested("BROVANE_SNIBS_DIR", (files.recordings.root() / "made" / "here").string());
  // The tone is written at peak and expected back at read_peak: 0.5 is raised to 0.89, while a
  // near-silent 0.000005 is left as it is. prefix is the file name up to its random characters.
  struct Case {
    const char* name;
    float peak;
    float read_peak;
    const char* prefix;
  };
  // One underscore stands before the tag even where the stem ends in several: "___" shrinks to
  // "_snib_". Of "../../up" nothing but "up" is left, so the copy stays in the folder.
  for (const Case& c : {Case{"My Take (2)", 0.5f, 0.89f, "My_Take__2_snib_"}, Case{"Audio", 0.5f, 0.89f, "Audio_snib_"},
                        Case{"___", 0.000005f, 0.000005f, "_snib_"}, Case{"../../up", 0.5f, 0.89f, "up_snib_"}}) {
    SCOPED_TRACE(c.name);
    std::vector<float> left = device_test::sine(4800, c.peak, 440.0, 48000.0);
    std::vector<float> right(4800, 0.0f);
    right[100] = -c.peak;
    const auto saved = snib::save_snib_recording({left, right}, 48000.0, c.name);
    ASSERT_TRUE(saved.ok()) << saved.message();
    const std::filesystem::path p(saved.value());
    EXPECT_EQ(p.parent_path(), files.recordings.root() / "made" / "here");
    const std::string file = p.filename().string();
    EXPECT_EQ(file.rfind(c.prefix, 0), 0u) << file;
    // Ten characters follow the prefix: six random ones from the tag and four of extension.
    EXPECT_EQ(file.size(), std::string(c.prefix).size() + 10);
    ASSERT_NE(find_cached_pcm(saved.value()), nullptr);
    const auto back = decode_audio_file(saved.value());
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back.value().channels.size(), 2u);
    float peak = 0.0f;
    for (const auto& ch : back.value().channels) {
      for (const float v : ch) peak = std::max(peak, std::fabs(v));
    }
    // For the scaled copies the 0.1 % relative error decides; for the quiet one that would be
    // 5e-9, so the fixed 2e-7 carries the comparison.
    EXPECT_NEAR(peak, c.read_peak, c.read_peak * 0.001f + 2e-7f);
  }

  // The same draws give the same tag: the second save takes another, the first file stays.
  const std::vector<std::vector<float>> audio{device_test::sine(480, 0.5, 440.0, 48000.0)};
  seed_thread_random(77);
  const auto one = snib::save_snib_recording(audio, 48000.0, "same");
  const auto before = std::filesystem::last_write_time(one.value());
  const auto size = std::filesystem::file_size(one.value());
  // Reseeding replays the first save's draws, so the first tag tried is already in use. The second
  // recording is twice as long, hence an overwrite would show in the first file's size.
  seed_thread_random(77);
  const auto two = snib::save_snib_recording({device_test::sine(960, 0.5, 440.0, 48000.0)}, 48000.0, "same");
  ASSERT_TRUE(one.ok() && two.ok());
  EXPECT_NE(one.value(), two.value());
  EXPECT_EQ(std::filesystem::file_size(one.value()), size);
  EXPECT_EQ(std::filesystem::last_write_time(one.value()), before);

  // A folder that cannot be made: a file stands in its way.
  const std::filesystem::path blocker = files.recordings.root() / "blocker";
  { std::ofstream(blocker) << "x"; }
  const ScopedEnv blocked("BROVANE_SNIBS_DIR", (blocker / "sub").string());
  const auto refused = snib::save_snib_recording(audio, 48000.0, "x");
  ASSERT_FALSE(refused.ok());
  // The message must name the whole folder path; what follows the colon is not pinned.
  EXPECT_EQ(refused.message().rfind("cannot make " + (blocker / "sub").string() + ": ", 0), 0u) << refused.message();
}

// Slices start at 1, 2, 3 and 4 s and last half a second each, which leaves gaps for trims to move
// into. Fields not given here keep their defaults.
snib::State four_slices(std::optional<std::string> source = std::nullopt) {
  snib::State st;
  st.source = std::move(source);
  st.from = "take";
  st.how = "notes";
  for (int i = 0; i < 4; ++i) st.slices.push_back(snib::Slice{1.0 + i, 1.5 + i});
  return st;
}

// Each row edits a fresh four-slice state with slice 1 selected, then compares the reply, the
// selection and, where one is given, a single slice.
TEST(SnibSliceEdit, EditsAsATable) {
  SnibFiles files;
  // A recording 4.6 s long in the recordings folder limits end trims.
  const auto copy = snib::save_snib_recording({std::vector<float>(48000 * 46 / 10, 0.25f)}, 48000.0, "take");
  ASSERT_TRUE(copy.ok());
  const std::string with_source = snib::write_snib_state(four_slices(copy.value()));
  const std::string no_source = snib::write_snib_state(four_slices());
  constexpr const char* kWord = "failure: slice: a number from 0, or \"all\"";
  struct Case {
    Json args;
    std::string reply;
    // slice index, start, end, gain, tune, rev, name (of that slice after the edit)
    std::optional<std::tuple<std::size_t, double, double, float, float, bool, std::string>> slice;
    // The selection expected after the edit, not the one before it.
    double selected = 1.0;
    // False takes the state that names no recording, where an end trim meets no upper limit: 4.5 s
    // plus 5 s gives 9.5 s.
    bool source = true;
  };
  // Gain of -40 stops at -24 and tune of 30 at 24. A start trim stops 20 ms before the end (1.6 s
  // becomes 1.48 s) and an end trim 20 ms after the start. A text gain or a numeric reverse is
  // ignored without failing the edit. An index given as text may carry a plus, but not a minus, a
  // trailing space or more digits than fit.
  const Case cases[] = {
      {{{"slice", "ALL"}, {"gain_db", -40}}, R"({"cuts":4})", std::tuple{3u, 4.0, 4.5, -24.0f, 0.0f, false, ""}},
      {{{"slice", "+3"}, {"tune", 30}, {"reverse", true}, {"name", "hey"}}, R"({"cuts":4})",
       std::tuple{3u, 4.0, 4.5, 0.0f, 24.0f, true, "hey"}},
      {{{"slice", "2"}, {"gain_db", "6"}, {"reverse", 1}}, R"({"cuts":4})", std::tuple{2u, 3.0, 3.5, 0.0f, 0.0f, false, ""}},
      {{{"slice", "3 "}}, kWord, std::nullopt},
      {{{"slice", "-1"}}, kWord, std::nullopt},
      {{{"slice", "+"}}, kWord, std::nullopt},
      {{{"slice", "99999999999999999999"}}, kWord, std::nullopt},
      {{{"slice", -1}}, kWord, std::nullopt},
      {{{"slice", 2.5}}, kWord, std::nullopt},
      {{{"slice", true}}, kWord, std::nullopt},
      {{{"gain_db", 3}}, "failure: missing 'slice'", std::nullopt},
      {{{"slice", 4}}, "failure: no cut 4: this Snib has 4 (0 to 3)", std::nullopt},
      // Trims of the slice from 1.00 to 1.50 s.
      {{{"slice", 0}, {"start_ms", 600}}, R"({"cuts":4})", std::tuple{0u, 1.48, 1.5, 0.0f, 0.0f, false, ""}},
      {{{"slice", 0}, {"end_ms", -1000}}, R"({"cuts":4})", std::tuple{0u, 1.0, 1.02, 0.0f, 0.0f, false, ""}},
      {{{"slice", 0}, {"start_ms", -5000}}, R"({"cuts":4})", std::tuple{0u, 0.0, 1.5, 0.0f, 0.0f, false, ""}},
      {{{"slice", 3}, {"end_ms", 5000}}, R"({"cuts":4})", std::tuple{3u, 4.0, 4.6, 0.0f, 0.0f, false, ""}},
      {{{"slice", 3}, {"end_ms", 5000}}, R"({"cuts":4})", std::tuple{3u, 4.0, 9.5, 0.0f, 0.0f, false, ""}, 1.0, false},
      // Start and end move together after "all".
      {{{"slice", "all"}, {"start_ms", -250}, {"end_ms", 250}}, R"({"cuts":4})", std::tuple{1u, 1.75, 2.75, 0.0f, 0.0f, false, ""}},
      {{{"slice", 2}, {"select", true}}, R"({"cuts":4})", std::tuple{2u, 3.0, 3.5, 0.0f, 0.0f, false, ""}, 2.0},
      {{{"slice", "all"}, {"remove", true}}, R"({"cuts":0})", std::nullopt, 0.0},
      {{{"slice", 3}, {"select", true}, {"remove", true}}, R"({"cuts":3})", std::tuple{2u, 3.0, 3.5, 0.0f, 0.0f, false, ""}, 2.0},
      {{{"slice", 0}, {"remove", true}}, R"({"cuts":3})", std::tuple{0u, 2.0, 2.5, 0.0f, 0.0f, false, ""}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const std::string text = c.source ? with_source : no_source;
    PanelSnapshot s = snib_context(text, 1.0);
    EXPECT_EQ(run(s, "snib_slice", c.args), c.reply);
    if (c.reply.rfind("failure", 0) == 0) {
      EXPECT_EQ(s.state_text, text);  // a failed edit changes nothing
      EXPECT_EQ(s.params["slice"], 1.0);
      continue;
    }
    EXPECT_EQ(s.params["slice"], c.selected);
    if (!c.slice) continue;
    const snib::State st = snib::parse_snib_state(s.state_text);
    const auto& [i, start, end, gain, tune, rev, name] = *c.slice;
    ASSERT_LT(i, st.slices.size());
    const snib::Slice& got = st.slices[i];
    EXPECT_NEAR(got.s, start, 1e-9);
    EXPECT_NEAR(got.e, end, 1e-9);
    EXPECT_EQ(got.gain_db, gain);
    EXPECT_EQ(got.tune, tune);
    EXPECT_EQ(got.rev, rev);
    EXPECT_EQ(got.name, name);
  }

  // Slices with no room at either end stay inside the recording, never crossed.
  snib::State edge;
  edge.source = copy.value();
  // Both slices last 10 ms, less than the 20 ms that trims leave between the ends, so the limits
  // compete here. The checks ask for order and bounds, not for exact times.
  edge.slices = {snib::Slice{0.0, 0.01}, snib::Slice{4.59, 4.6}};
  PanelSnapshot s = snib_context(snib::write_snib_state(edge));
  ASSERT_EQ(run(s, "snib_slice", {{"slice", "all"}, {"start_ms", 1}, {"end_ms", 1}}), R"({"cuts":2})");
  for (const snib::Slice& sl : snib::parse_snib_state(s.state_text).slices) {
    EXPECT_GE(sl.s, 0.0);
    EXPECT_LE(sl.e, 4.6 + 1e-9);
    EXPECT_LE(sl.s, sl.e);
  }
  // "select" with "all" and no slices selects nothing.
  PanelSnapshot empty = snib_context(std::nullopt, 3.0);
  // With no slices the edit still succeeds, and the selection of 3 is left alone rather than
  // pulled to some index.
  EXPECT_EQ(run(empty, "snib_slice", {{"slice", "all"}, {"select", true}}), R"({"cuts":0})");
  EXPECT_EQ(empty.params["slice"], 3.0);
}

// The selection is kept as an index, not tied to its slice, and drops to the last index when it
// would fall off the end.
TEST(SnibSliceEdit, RemovingKeepsTheSelectionInRange) {
  struct Case {
    std::size_t count;
    double selected;
    int removed;
    double after;
  };
  // Removing slice 2 of six leaves indices 0 to 4, so 5 becomes 4. Removing slice 5 of seven
  // leaves 0 to 5, so 5 stays and now means the following slice. Removing the sole slice leaves 0.
  for (const Case& c : {Case{6, 5.0, 2, 4.0}, Case{7, 5.0, 5, 5.0}, Case{1, 0.0, 0, 0.0}}) {
    snib::State st;
    // Start times equal the original indices, so the starts left over tell which slice went: after
    // removing 2, position 2 holds 3.0.
    for (std::size_t i = 0; i < c.count; ++i) st.slices.push_back(snib::Slice{double(i), i + 0.5});
    PanelSnapshot s = snib_context(snib::write_snib_state(st), c.selected);
    EXPECT_EQ(run(s, "snib_slice", {{"slice", c.removed}, {"remove", true}}), Json({{"cuts", c.count - 1}}).dump());
    EXPECT_EQ(s.params["slice"], c.after) << c.count << " " << c.removed;
    const auto left = snib::parse_snib_state(s.state_text).slices;
    for (std::size_t i = 0; i < left.size(); ++i) EXPECT_EQ(left[i].s, double(i < std::size_t(c.removed) ? i : i + 1));
  }
}

TEST(SnibAudition, NotesAndLengths) {
  snib::State st;
  // Lengths of 10 s, 0.03 s and 0.5 s: one above, one below and one inside the audition's range of
  // 0.1 to 4 s.
  st.slices = {snib::Slice{0.0, 10.0}, snib::Slice{10.0, 10.03}, snib::Slice{11.0, 11.5}};
  const std::string text = snib::write_snib_state(st);
  struct Case {
    Json args;
    double selected;
    std::optional<std::pair<int, double>> note;
  };
  // A slice's note is 36 plus its index, capped at 127. For slice 100 the cap applies to 136,
  // while the length comes from the last slice, 0.5 s. A given note sets the pitch itself, and the
  // length comes from the selection when no slice is named, held in range: 9 means the last slice.
  // A negative note, a text index or arguments that are not an object give nothing.
  const Case cases[] = {
      {{{"slice", 100}}, 0.0, std::pair{127, 0.5}},
      {{{"slice", 0}}, 2.0, std::pair{36, 4.0}},
      {{{"slice", 1}}, 0.0, std::pair{37, 0.1}},
      {{{"note", 200}}, 1.0, std::pair{127, 0.1}},
      {{{"note", 60}, {"slice", 0}}, -3.0, std::pair{60, 4.0}},
      {{{"note", 60}}, 9.0, std::pair{60, 0.5}},
      {{{"note", -1}}, 0.0, std::nullopt},
      {{{"slice", "1"}}, 0.0, std::nullopt},
      {Json::object(), 0.0, std::nullopt},
      {Json::array({1}), 0.0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const auto got = snib_audition_note(snib_context(text, c.selected), c.args);
    ASSERT_EQ(got.has_value(), c.note.has_value());
    if (!got) continue;
    EXPECT_EQ(got->note, c.note->first);
    EXPECT_NEAR(got->seconds, c.note->second, 1e-9);
  }
  // Without a state there is no slice to take a length from, so even a valid index gives nothing.
  EXPECT_FALSE(snib_audition_note(snib_context(), {{"slice", 0}}).has_value());
}

}  // namespace
}  // namespace brovane::snib_command_test
