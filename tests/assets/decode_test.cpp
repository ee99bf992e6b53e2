// Decoding every container and codec the plug-ins read, from fixtures encoded here, and
// the failures users meet: missing, empty, foreign and damaged files, playlists that name
// other files, and files past the length cap.
#include "engine/assets/audio_decode.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "tests/assets/audio_fixtures.hpp"

namespace brovane {
namespace {

using namespace asset_test;

// Each test builds an input file, hands it to decode_audio_file and checks either the samples,
// sample rate and channels that come back or the text of the failure. The suite shares one
// temporary folder holding two sources made before the first test: source.wav with float tones and
// ref16.wav, its 16-bit PCM copy. Exact comparisons start from ref16.wav and lossy ones from
// source.wav, with expect_tones judging pitch, level and channel order. Tests add their own files
// to the same folder, so a new test needs file names that do not clash with a source another test
// reads.
constexpr double kRate = 44100.0;
constexpr std::size_t kFrames = 44100;
constexpr float kMinus6 = 0.50118723f;  // -6 dBFS

class DecodeFixture : public ::testing::Test {
 protected:
  // Runs once for the suite, not per test, so ffmpeg makes the shared sources a single time. The
  // folder has to exist before the first call of file(), which dereferences dir_.
  static void SetUpTestSuite() {
    dir_ = new TempFolder();
    // A different pitch in each channel makes a swapped or mixed pair show up in expect_tones.
    const auto src = tones({440.0, 1000.0}, kRate, kFrames, kMinus6);
    ASSERT_TRUE(write_wav_file(dir_->file("source.wav"), src, 2, kRate, 32));
    // Any rounding to 16 bits happens here, once, so files encoded from ref16.wav can be compared
    // with it sample for sample.
    ASSERT_TRUE(ffmpeg_convert(file("source.wav"), {"-c:a", "pcm_s16le"}, file("ref16.wav")));
  }
  static void TearDownTestSuite() {
    // Deleting the object runs the TempFolder destructor, which removes the folder and every
    // fixture in it.
    delete dir_;
    dir_ = nullptr;
  }
  static std::string file(const std::string& name) { return dir_->file(name); }
  static TempFolder* dir_;
};
TempFolder* DecodeFixture::dir_ = nullptr;

// An ASSERT failing in here returns from this helper only; the calling test carries on.
void expect_tones(const DecodedAudio& a, double tolerance_db) {
  ASSERT_EQ(a.channels.size(), 2u);
  const std::size_t n = a.channels[0].size();
  ASSERT_GT(n, kFrames / 2);
  // Only the middle half is measured, which keeps codec padding and edge effects at the ends out
  // of the level. With 44100 frames that is 11025 to 33075, half a second: 220 whole cycles of 440
  // Hz and 500 of 1000 Hz, so neither tone leaks into the other's measurement.
  const double left = tone_amplitude(a.channels[0], 440.0, a.sample_rate, n / 4, 3 * n / 4);
  const double right = tone_amplitude(a.channels[1], 1000.0, a.sample_rate, n / 4, 3 * n / 4);
  EXPECT_NEAR(20.0 * std::log10(left), -6.0, tolerance_db);
  EXPECT_NEAR(20.0 * std::log10(right), -6.0, tolerance_db);
  // Channels in their order: the other tone is far down in each.
  EXPECT_LT(tone_amplitude(a.channels[0], 1000.0, a.sample_rate, n / 4, 3 * n / 4), 0.01);
  // An amplitude of 0.01 is -40 dB, 34 dB below the tone that belongs in the channel.
  EXPECT_LT(tone_amplitude(a.channels[1], 440.0, a.sample_rate, n / 4, 3 * n / 4), 0.01);
}

TEST_F(DecodeFixture, LosslessFormatsDecodeToTheSameSamples) {
  const auto ref = decode_audio_file(file("ref16.wav"));
  ASSERT_TRUE(ref) << ref.message();
  EXPECT_EQ(ref.value().sample_rate, kRate);
  ASSERT_EQ(ref.value().channels[0].size(), kFrames);
  expect_tones(ref.value(), 0.01);
  struct Case {
    const char* name;
    std::vector<std::string> codec;
  };
  // The wider PCM cases lose nothing: a 16-bit value v stored in 24 bits is v * 256, and v * 256 /
  // 2^23 equals v / 2^15.
  const Case cases[] = {
      {"f.flac", {"-c:a", "flac"}},        {"a.m4a", {"-c:a", "alac"}},
      {"a.aiff", {"-c:a", "pcm_s16be"}},   {"a.caf", {"-c:a", "pcm_s16le"}},
      {"alac.caf", {"-c:a", "alac"}},      {"f.mkv", {"-c:a", "flac"}},
      {"f.ogg", {"-c:a", "flac"}},         {"s24.wav", {"-c:a", "pcm_s24le"}},
      {"s32.wav", {"-c:a", "pcm_s32le"}},  {"pcm.mkv", {"-c:a", "pcm_s16le"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Encoding starts from the 16-bit file; the float source would be rounded again on the way
    // into each integer codec, and the comparison below needs bit-equal samples.
    ASSERT_TRUE(ffmpeg_convert(file("ref16.wav"), c.codec, file(c.name)));
    const auto got = decode_audio_file(file(c.name));
    ASSERT_TRUE(got) << got.message();
    EXPECT_EQ(got.value().sample_rate, kRate);
    ASSERT_EQ(got.value().channels.size(), 2u);
    EXPECT_EQ(got.value().channels, ref.value().channels);
  }
  // Floats come through unchanged.
  const auto floats = decode_audio_file(file("source.wav"));
  ASSERT_TRUE(floats);
  // tones is deterministic, so calling it again with the same arguments gives the very floats that
  // were written to source.wav.
  EXPECT_EQ(floats.value().channels, tones({440.0, 1000.0}, kRate, kFrames, kMinus6));
}

TEST_F(DecodeFixture, LossyCodecsKeepLengthLevelAndChannels) {
  struct Case {
    const char* name;
    std::vector<std::string> codec;
    std::size_t frame_slack;  // one codec frame
  };
  const Case cases[] = {
      {"l.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, 1152},
      {"l.m4a", {"-c:a", "aac", "-b:a", "192k"}, 1024},
      {"l.ogg", {"-c:a", "libvorbis", "-q:a", "6"}, 2048},
      {"adpcm.wav", {"-c:a", "adpcm_ima_wav"}, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ffmpeg_convert(file("source.wav"), c.codec, file(c.name)));
    const auto got = decode_audio_file(file(c.name));
    ASSERT_TRUE(got) << got.message();
    EXPECT_EQ(got.value().sample_rate, kRate);
    const auto frames = static_cast<double>(got.value().channels[0].size());
    // Lossy encoders work in whole frames and may pad the start or end, so the length may differ
    // from 44100 by the slack of the case, 1152 frames either way for MP3.
    EXPECT_NEAR(frames, static_cast<double>(kFrames), static_cast<double>(c.frame_slack));
    expect_tones(got.value(), 0.5);
  }
}

TEST_F(DecodeFixture, ChannelLayouts) {
  // Mono stays one channel.
  ASSERT_TRUE(ffmpeg_convert(file("ref16.wav"), {"-ac", "1", "-c:a", "flac"}, file("mono.flac")));
  const auto mono = decode_audio_file(file("mono.flac"));
  ASSERT_TRUE(mono) << mono.message();
  EXPECT_EQ(mono.value().channels.size(), 1u);
  // Six channels give the first two.
  const auto six = tones({100.0, 200.0, 300.0, 400.0, 500.0, 600.0}, kRate, 4410, 0.25f);
  // 4410 frames are a tenth of a second, in which each of the six tones completes whole cycles, 10
  // for 100 Hz and 60 for 600 Hz, so the full range can be measured without leakage.
  ASSERT_TRUE(write_wav_file(file("six.wav"), six, 6, kRate, 32));
  ASSERT_TRUE(ffmpeg_convert(file("six.wav"), {"-c:a", "flac"}, file("six.flac")));
  for (const char* name : {"six.wav", "six.flac"}) {
    SCOPED_TRACE(name);
    const auto got = decode_audio_file(file(name));
    ASSERT_TRUE(got) << got.message();
    ASSERT_EQ(got.value().channels.size(), 2u);
    // The tones were written at 0.25; a channel taken from the wrong position would measure close
    // to zero at this frequency.
    EXPECT_GT(tone_amplitude(got.value().channels[0], 100.0, kRate, 0, 4410), 0.24);
    EXPECT_GT(tone_amplitude(got.value().channels[1], 200.0, kRate, 0, 4410), 0.24);
  }
  // A video track before the audio one is not the default track.
  ASSERT_TRUE(run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc=size=32x32:rate=5:duration=1", "-i", file("ref16.wav"), "-map", "0:v",
                           "-map", "1:a", "-c:v", "mjpeg", "-c:a", "flac", file("video.mkv")}));
  const auto with_video = decode_audio_file(file("video.mkv"));
  ASSERT_TRUE(with_video) << with_video.message();
  // The full audio length shows that the audio track was picked although the video track is mapped
  // first.
  EXPECT_EQ(with_video.value().channels[0].size(), kFrames);
}

TEST_F(DecodeFixture, SixteenBitSamplesScaleByTwoToTheFifteen) {
  // Both ends of the range and the values around zero: -32768 must give exactly -1.0, -16384 gives
  // -0.5, and 32767 stays just below 1.0.
  const std::int16_t values[] = {-32768, -16384, -1, 0, 1, 12345, 32767};
  std::string wav = wav16_header(1, 48000, std::size(values));
  // WAV samples are little-endian, low byte first: 12345 is 0x3039 and is written as 39 30.
  for (std::int16_t v : values) wav += std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
  write_bytes(file("exact.wav"), wav);
  const auto got = decode_audio_file(file("exact.wav"));
  ASSERT_TRUE(got) << got.message();
  EXPECT_EQ(got.value().sample_rate, 48000.0);
  ASSERT_EQ(got.value().channels[0].size(), std::size(values));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    // Exact equality is fair here: a 16-bit integer fits a float's 24-bit significand and dividing
    // by a power of two does not round.
    EXPECT_EQ(got.value().channels[0][i], static_cast<float>(values[i]) / 32768.0f);
  }
}

TEST_F(DecodeFixture, NonFiniteFloatSamplesDecodeAsZero) {
  const float inf = std::numeric_limits<float>::infinity();
  // Finite values at both ends show that the replacement leaves the other samples alone and drops
  // none of them.
  const std::vector<float> x = {0.25f, std::numeric_limits<float>::quiet_NaN(), inf, -inf, -0.5f};
  ASSERT_TRUE(write_wav_file(file("nonfinite.wav"), {x}, 1, kRate, 32));
  const auto got = decode_audio_file(file("nonfinite.wav"));
  ASSERT_TRUE(got) << got.message();
  EXPECT_EQ(got.value().channels[0], (std::vector<float>{0.25f, 0.0f, 0.0f, 0.0f, -0.5f}));
}

TEST_F(DecodeFixture, FailuresSayWhy) {
  write_bytes(file("empty.wav"), "");
  std::string noise(5000, '\0');
  // A fixed seed gives the same bytes on every run; the unsigned multiplication wraps modulo 2^32
  // by definition.
  std::uint32_t x = 1;
  for (char& c : noise) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  write_bytes(file("noise.wav"), noise);
  // A well-formed header with a data size of 0 opens as a WAV file, so this reaches the
  // zero-sample check and not the format one.
  write_bytes(file("header.wav"), wav16_header(2, 44100, 0));
  ASSERT_TRUE(run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", file("ref16.wav"), "-c:a",
                           "libopus", file("opus.ogg")}));
  // Both playlists name ref16.wav, which exists and decodes, so following the entry would succeed
  // and fail the test.
  write_bytes(file("list.ffconcat"), "ffconcat version 1.0\nfile '" + file("ref16.wav") + "'\n");
  write_bytes(file("list.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + file("ref16.wav") +
                                     "\n#EXT-X-ENDLIST\n");
  struct Case {
    std::string path;
    // Only the start is compared, because some of these messages go on with further detail.
    std::string message_start;
  };
  const Case cases[] = {
      {file("missing.wav"), "cannot open " + file("missing.wav") + ": No such file or directory"},
      {file("empty.wav"), "unsupported audio file: "},
      {file("noise.wav"), "unsupported audio file: "},
      {file("header.wav"), "file decoded to zero samples"},
      {file("opus.ogg"), "no decoder: "},
      {file("list.ffconcat"), "unsupported audio file: "},
      {file("list.m3u8"), "unsupported audio file: "},
      // Neither may hang or reach the readers: a FIFO without a writer, a folder.
      {file("fifo.wav"), "cannot open " + file("fifo.wav") + ": not a regular file"},
      {file("folder.wav"), "cannot open " + file("folder.wav") + ": not a regular file"},
  };
  // The table above holds only paths, so the FIFO and the folder can be made here, as long as that
  // is before the loop.
  ASSERT_EQ(::mkfifo(file("fifo.wav").c_str(), 0600), 0);
  ASSERT_TRUE(std::filesystem::create_directory(file("folder.wav")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto got = decode_audio_file(c.path);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.message().substr(0, c.message_start.size()), c.message_start) << got.message();
  }
}

TEST_F(DecodeFixture, DamagedFilesGiveWhatIsThere) {
  const std::string wav = read_bytes(file("ref16.wav"));
  const auto ref = decode_audio_file(file("ref16.wav"));
  ASSERT_TRUE(ref);
  // The ffmpeg header is longer than 44 bytes: find the data.
  const std::size_t data = wav.find("data") + 8;
  // A frame is 4 bytes, two channels of 2, so this keeps 1000 frames and half of the next while
  // the header still promises them all. The half frame must be dropped, leaving 1000.
  write_bytes(file("cut.wav"), wav.substr(0, data + 1000 * 4 + 2));
  const auto cut = decode_audio_file(file("cut.wav"));
  ASSERT_TRUE(cut) << cut.message();
  ASSERT_EQ(cut.value().channels[0].size(), 1000u);
  EXPECT_TRUE(std::equal(cut.value().channels[0].begin(), cut.value().channels[0].end(),
                         ref.value().channels[0].begin()));

  ASSERT_TRUE(ffmpeg_convert(file("ref16.wav"), {"-c:a", "flac"}, file("whole.flac")));
  const std::string flac = read_bytes(file("whole.flac"));
  write_bytes(file("cut.flac"), flac.substr(0, flac.size() / 2));
  const auto cut_flac = decode_audio_file(file("cut.flac"));
  ASSERT_TRUE(cut_flac) << cut_flac.message();
  const std::size_t got = cut_flac.value().channels[0].size();
  // Half the bytes of a steady tone hold roughly half the frames; the bounds are loose because the
  // cut falls inside a compressed frame.
  EXPECT_GT(got, kFrames / 4);
  EXPECT_LT(got, kFrames);
  EXPECT_TRUE(std::equal(cut_flac.value().channels[0].begin(), cut_flac.value().channels[0].begin() + 4096,
                         ref.value().channels[0].begin()));

  ASSERT_TRUE(ffmpeg_convert(file("source.wav"), {"-c:a", "libmp3lame", "-b:a", "128k"}, file("whole.mp3")));
  std::string mp3 = read_bytes(file("whole.mp3"));
  // At 128 kbit/s an MP3 frame is about 418 bytes, so 1500 bytes ruin some four or five. The bytes
  // step by 7, so 0xFF is followed by 0x06 and the damage contains no false frame sync.
  for (std::size_t i = mp3.size() / 3; i < mp3.size() / 3 + 1500; ++i) mp3[i] = static_cast<char>(i * 7);
  write_bytes(file("broken.mp3"), mp3);
  const auto broken = decode_audio_file(file("broken.mp3"));
  ASSERT_TRUE(broken) << broken.message();
  // The allowed loss is a quarter, 11025 frames or about nine MP3 frames, so decoding has to
  // resume after the damage.
  EXPECT_GT(broken.value().channels[0].size(), kFrames * 3 / 4);

  // Two chained Ogg streams of different layouts: the first one only.
  ASSERT_TRUE(run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "sine=frequency=500:sample_rate=44100:duration=0.5", "-c:a", "libvorbis", file("c1.ogg")}));
  ASSERT_TRUE(run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "sine=frequency=700:sample_rate=48000:duration=0.5", "-ac", "2", "-c:a", "libvorbis",
                           file("c2.ogg")}));
  write_bytes(file("chained.ogg"), read_bytes(file("c1.ogg")) + read_bytes(file("c2.ogg")));
  const auto chained = decode_audio_file(file("chained.ogg"));
  ASSERT_TRUE(chained) << chained.message();
  EXPECT_EQ(chained.value().channels.size(), 1u);
  EXPECT_EQ(chained.value().sample_rate, 44100.0);
  // Half a second at 44100 Hz is 22050 frames; running on into the second stream would add about
  // 24000.
  EXPECT_NEAR(static_cast<double>(chained.value().channels[0].size()), 22050.0, 2048.0);
}

TEST_F(DecodeFixture, FilesPastTheCapAreRefusedInBoundedMemory) {
  // A sparse file whose header promises one frame more than the cap.
  const std::uint64_t frames = kMaxDecodedFrames + 1;
  const std::string header = wav16_header(1, 48000, frames);
  write_bytes(file("long.wav"), header);
  // Extending with truncate leaves a hole that reads as zeros, so the file really has the length
  // its header claims without the data being written to disk.
  ASSERT_EQ(::truncate(file("long.wav").c_str(), static_cast<off_t>(header.size() + frames * 2)), 0);
  const auto got = decode_audio_file(file("long.wav"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.message(), "audio file too long: more than 134217728 frames");
}

TEST_F(DecodeFixture, RunningOutOfMemoryIsAMessage) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's own reservations fill the address space";
  // A sparse file of 2^26 frames, under the cap, decoded to 256 MiB of floats in a child
  // whose address space may grow by 48 MiB only.
  const std::uint64_t frames = std::uint64_t{1} << 26;
  const std::string path = file("big.wav");
  const std::string header = wav16_header(1, 48000, frames);
  write_bytes(path, header);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(header.size() + frames * 2)), 0);
  // The statement runs in a child process, so the lowered limit does not reach the other tests.
  // Exit code 2 means the limit could not be set, 1 that the file decoded after all, and 0 that an
  // error came back; the child's standard error must also match the message.
  EXPECT_EXIT(
      {
        if (!limit_address_space_growth(std::uint64_t{48} << 20)) std::_Exit(2);
        const auto got = decode_audio_file(path);
        std::fprintf(stderr, "%s\n", got ? "decoded" : got.message().c_str());
        std::_Exit(got ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "not enough memory to decode the audio file");
}

TEST(ExtensionHint, OnlyARealExtensionIsPassed) {
  struct Case {
    const char* path;
    std::optional<std::string> hint;
  };
  // Letter case is kept. A dot that starts the name, ends it or sits in a folder name gives no
  // hint, and neither does 0xFF, which is not valid UTF-8, while the two-byte sequence in the last
  // case is valid and passes.
  const Case cases[] = {
      {"/a/track.WAV", "WAV"},    {"x.wav", "wav"},          {"/a/.wav", std::nullopt},
      {"..", std::nullopt},       {"/d.d/noext", std::nullopt}, {"a.", std::nullopt},
      {"song.tar.gz", "gz"},      {"a.\xff", std::nullopt},  {"b.fl\xc3\xa4", "fl\xc3\xa4"},
  };
  for (const Case& c : cases) EXPECT_EQ(extension_hint(c.path), c.hint) << c.path;
}

TEST_F(DecodeFixture, AFileWithoutExtensionIsStillProbed) {
  // copy_file throws when the target exists, so no other test in the suite may create this name.
  std::filesystem::copy_file(file("ref16.wav"), file("noext"));
  const auto got = decode_audio_file(file("noext"));
  ASSERT_TRUE(got) << got.message();
  EXPECT_EQ(got.value().channels[0].size(), kFrames);
}

}  // namespace
}  // namespace brovane
