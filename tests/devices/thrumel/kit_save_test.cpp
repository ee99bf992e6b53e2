// Saving a project's kit as a user kit: its manifest, its samples as 48 kHz FLAC read
// back with libFLAC, its licence files, and a failure that keeps the kit saved before.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/assets/flac_writer.hpp"
#include "engine/assets/wav_writer.hpp"
#include "engine/devices/thrumel/library/kit_save.hpp"
#include "tests/devices/thrumel/flac_reader.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"

namespace brovane::thrumel {
namespace kit_save_test {

namespace fs = std::filesystem;
using flac_reader::read_flac;

// Silence, then a decaying 440 Hz hit.
std::vector<float> hit(double rate, double silence_s, double length_s) {
  // The buffer starts zero filled, so the silent head needs no writing of its own. At 44100 Hz
  // with 0.5 s of silence and a 0.3 s hit it holds about 35280 samples.
  std::vector<float> out(static_cast<std::size_t>(rate * (silence_s + length_s)), 0.0f);
  // i walks the buffer from the end of the silence while k counts from 0, so decay and phase start
  // at the onset however long the silence is.
  for (std::size_t i = static_cast<std::size_t>(rate * silence_s), k = 0; i < out.size(); ++i, ++k) {
    const double t = static_cast<double>(k) / rate;
    // The 0.3 rad phase makes the first sounding sample about 0.5 * sin(0.3) = 0.148 instead of
    // zero. That gives the hit a sharp edge, which the trimming check can locate to the sample.
    out[i] = static_cast<float>(0.5 * std::exp(-t * 20.0) * std::sin(2.0 * M_PI * 440.0 * t + 0.3));
  }
  return out;
}

// A source kit on disk whose four samples each need different treatment when saved. Each test
// builds its own, so one test can delete a source file without disturbing another.
struct SourceKit {
  // Members are initialised in declaration order, and kits and folder are built from this one, so
  // it has to stay first.
  kit_fixtures::TempFolder dir{"save"};
  fs::path kits = dir.root() / "kits";
  fs::path folder = kits / "src";

  SourceKit() {
    // The kick needs both a rate change and a trim: it is 44.1 kHz and opens with half a second of
    // silence.
    const auto wav = hit(44100, 0.5, 0.3);
    EXPECT_TRUE(write_wav_file((folder / "kick.wav").string(), {wav}, 1, 44100, 24));
    std::vector<std::vector<float>> six(6, hit(48000, 0.0, 0.2));
    EXPECT_TRUE(write_wav_file((folder / "six.wav").string(), six, 6, 48000, 24));
    // Already a 48 kHz FLAC, so the save is expected to copy it byte for byte, leading silence
    // included.
    EXPECT_EQ(encode_flac((folder / "room.flac").string(), {hit(48000, 0.25, 0.2), hit(48000, 0.25, 0.2)}, 48000),
              std::nullopt);
    EXPECT_EQ(encode_flac((folder / "snare.flac").string(), {hit(44100, 0.0, 0.2)}, 44100), std::nullopt);
    testing::write_file(folder / "LICENSE", "licence one");
    testing::write_file(folder / "LICENCE.txt", "licence two");
    // The microphones close and Close! reduce to the same word in a file name, which forces a name
    // clash. kick.wav appears on both pads to test that a shared source is written once.
    testing::write_file(folder / "kit.json", R"({"id":"src","name":"Source","category":"acoustic","about":"",
      "license":"CC0","mics":["close","Close!","room"],"mix":{"room":{"level_db":-6,"pan":0.25}},
      "mixes":[{"name":"Dry","mics":{"room":{"mute":1}}}],
      "pads":[
        {"note":36,"name":"Kick","settings":{"level":-3,"pan":0.5},
         "layers":[{"vel":[1,127],"rr":[{"files":{"close":"kick.wav","Close!":"six.wav","room":"room.flac"}}]}]},
        {"note":38,"name":"Snare","layers":[{"vel":[1,127],"rr":[{"files":{"close":"kick.wav","room":"snare.flac"}}]}]}]})");
  }
  // The edits overlap the kit's own values in part only: level_db changes for pad 36 and for the
  // room microphone, while pan is left alone. A save that replaced whole groups of settings would
  // therefore lose the pans.
  State project() const {
    State s;
    s.kit = folder.string();
    s.pads[36] = {{"level_db", -6.0}};
    s.mics["room"] = {{"level_db", -2.0}};
    return s;
  }
};

TEST(SaveThrumelKit, WritesAManifestSamplesAndLicences) {
  SourceKit src;
  // The padded name is trimmed for display to My Kit! and reduced to my-kit for the folder, while
  // the category is lowercased.
  const auto saved = save_thrumel_kit(src.kits, src.project(), "  My Kit! ", "Acoustic Drums");
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_EQ(saved.value(), src.kits / "user" / "my-kit");
  const auto m = read_kit_manifest(saved.value());
  ASSERT_TRUE(m) << m.error_text();
  EXPECT_EQ(m->id, "my-kit");
  EXPECT_EQ(m->name, "My Kit!");
  EXPECT_EQ(m->category, "acoustic drums");
  EXPECT_EQ(m->about, "Made from Source");
  EXPECT_EQ(m->license, "CC0");
  ASSERT_EQ(m->pads.size(), 2u);
  // The kit's settings with the project's edits over them, control by control.
  EXPECT_EQ(m->pads[0].settings, (ValueMap{{"level_db", -6.0}, {"pan", 0.5}}));
  // The room level goes from the kit's -6 to the project's -2, and the pan of 0.25 survives
  // because the project does not set it.
  EXPECT_EQ(m->mix, (NestedValueMap{{"room", {{"level_db", -2.0}, {"pan", 0.25}}}}));
  ASSERT_EQ(m->mixes.size(), 1u);
  const auto& kick = m->pads[0].layers[0].rr[0].files;
  // The map orders its keys by byte, so Close! comes before close. It therefore gets the plain
  // name, and close gets the suffix -2.
  EXPECT_EQ(kick, (std::map<std::string, std::string>{{"Close!", "samples/36-kick-v1-a-close.flac"},
                                                      {"close", "samples/36-kick-v1-a-close-2.flac"},
                                                      {"room", "samples/36-kick-v1-a-room.flac"}}));
  // One source on two pads is written once, under its first name.
  EXPECT_EQ(m->pads[1].layers[0].rr[0].files.at("close"), kick.at("close"));
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(saved.value() / "samples")) files += e.is_regular_file();
  // Pad 36 brings three files and pad 38 only its room sample, because its close sample is the
  // kick already written.
  EXPECT_EQ(files, 4u);

  const auto wav = read_flac(saved.value() / kick.at("close"));
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.bits, 24u);
  EXPECT_EQ(wav.rate, 48000u);
  EXPECT_EQ(wav.channels, 1u);
  EXPECT_EQ(wav.total, wav.samples[0].size());
  EXPECT_GE(wav.seek_points, 1u);
  // Counts the samples up to the first one louder than 0.003 of full scale, about 25166 in 24
  // bits. The expected 48 samples are 1 ms at 48 kHz, kept ahead of the hit.
  std::size_t onset = 0;
  while (onset < wav.samples[0].size() && std::abs(wav.samples[0][onset]) <= 0.003 * 8388608) ++onset;
  EXPECT_EQ(onset, 48u) << "half a second of silence trimmed to 48 samples";
  EXPECT_EQ(read_flac(saved.value() / kick.at("Close!")).channels, 2u) << "six channels keep two";
  EXPECT_EQ(testing::read_file(saved.value() / kick.at("room")), testing::read_file(src.folder / "room.flac"));
  const auto snare = read_flac(saved.value() / m->pads[1].layers[0].rr[0].files.at("room"));
  EXPECT_EQ(snare.rate, 48000u) << "a 44.1 kHz FLAC is encoded again";
  EXPECT_EQ(testing::read_file(saved.value() / "LICENSE"), "licence one");
  EXPECT_EQ(testing::read_file(saved.value() / "LICENCE.txt"), "licence two");
  // The hidden working folder must be gone after a successful save.
  EXPECT_FALSE(fs::exists(src.kits / "user" / ".saving-my-kit"));
}

TEST(SaveThrumelKit, FailuresKeepTheSavedKit) {
  SourceKit src;
  ASSERT_TRUE(save_thrumel_kit(src.kits, src.project(), "Mine", std::nullopt));
  const auto before = testing::read_file(src.kits / "user" / "mine" / "kit.json");
  // A name of punctuation alone leaves nothing to build a folder name from, so it is refused.
  EXPECT_EQ(save_thrumel_kit(src.kits, src.project(), "!!!", std::nullopt).message(), "give the kit a name");
  EXPECT_EQ(save_thrumel_kit(src.kits, State{}, "Mine", std::nullopt).message(), "this Thrumel has no kit to save");
  // The manifest still names six.wav, so this save fails over a sample and not over its arguments.
  fs::remove(src.folder / "six.wav");
  const auto failed = save_thrumel_kit(src.kits, src.project(), "Mine", std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.message().find("six.wav"), std::string::npos) << failed.message();
  EXPECT_EQ(testing::read_file(src.kits / "user" / "mine" / "kit.json"), before);
  // Saving the saved kit under its own name rewrites it in place.
  State again;
  // Source and destination are now the same folder, so the save must still be able to read the old
  // samples while it produces the new ones.
  again.kit = (src.kits / "user" / "mine").string();
  const auto rewritten = save_thrumel_kit(src.kits, again, "Mine", std::nullopt);
  ASSERT_TRUE(rewritten) << rewritten.message();
  const auto m = read_kit_manifest(rewritten.value());
  ASSERT_TRUE(m);
  // The earlier about text is kept behind the new origin. In the first test the source's about was
  // empty, so only the new sentence appeared.
  EXPECT_EQ(m->about, "Made from Mine. Made from Source");
  // With no category given, the save keeps the one of the kit it came from.
  EXPECT_EQ(m->category, "acoustic");
  EXPECT_TRUE(read_flac(rewritten.value() / m->pads[0].layers[0].rr[0].files.at("close")).ok);
}

TEST(EncodeFlac, LimitsAndTruncatesSamples) {
  kit_fixtures::TempFolder dir("flac");
  // The folder deep does not exist yet, so the encoder has to create it.
  const fs::path file = dir.root() / "deep" / "x.flac";
  ASSERT_EQ(encode_flac(file.string(), {{1.0f, -1.0f, 2.0f, -2.0f, NAN, 0.5f, -0.5f}}, 48000), std::nullopt);
  const auto f = read_flac(file);
  ASSERT_TRUE(f.ok);
  // Full scale is 8388608, so 0.5 becomes 4194304. Positive full scale has no 24-bit value and
  // stops at 8388607, values beyond the range are limited, and NaN becomes silence.
  EXPECT_EQ(f.samples[0], (std::vector<std::int32_t>{8388607, -8388608, 8388607, -8388608, 0, 4194304, -4194304}));
  // rfind with position 0 tests for a prefix. An unexpected success turns into an empty string,
  // which lacks the prefix and fails the check.
  EXPECT_EQ(encode_flac(file.string(), {{0.0f}}, 2000000).value_or("").rfind("FLAC encoding failed: ", 0), 0u);
  // The path runs through x.flac, which is a regular file, so no folder can be created there and
  // the encoder must report an error.
  const auto blocked = (dir.root() / "deep" / "x.flac" / "y.flac").string();
  EXPECT_TRUE(encode_flac(blocked, {{0.0f}}, 48000).has_value());
}

}  // namespace kit_save_test
}  // namespace brovane::thrumel
