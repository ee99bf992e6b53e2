// The slicer's recording: attached from the shared cache at once, loaded in the background
// and adopted by the audio thread, loaded synchronously offline; stale loaders ignored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine/assets/wav_writer.hpp"
#include "engine/devices/snib/state/snib_state.hpp"
#include "tests/devices/snib/snib_fixtures.hpp"

namespace brovane::snib {
namespace {

using namespace fixtures;

class SnibLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("snib-load-" + std::to_string(::getpid()) + "-" + info->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A mono DC recording at `rate`, written as a 32-bit float WAV.
  std::string wav(const std::string& name, float rate, float level = 0.5f, std::size_t frames = 24000) {
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(write_wav_file(path, {std::vector<float>(frames, level)}, 1, rate, 32).ok());
    return path;
  }

  static std::string state_text(const std::string& source, std::size_t slices = 2) {
    State s;
    s.source = source;
    for (std::size_t i = 0; i < slices; ++i) s.slices.push_back(Slice{0.1 * static_cast<double>(i), 0.1 * (i + 1.0)});
    return write_snib_state(s);
  }

  // Loader bodies held back until the test runs them.
  std::unique_ptr<SnibEngine> held_engine() {
    auto e = snib_engine();
    e->start_loader = [this](std::function<void()> body) {
      held_.push_back(std::move(body));
      return true;
    };
    return e;
  }

  std::filesystem::path dir_;
  std::vector<std::function<void()>> held_;
};

TEST_F(SnibLoad, CachedSourceAttachesAtOnce) {
  const std::string path = wav("cached.wav", 44100.0f);
  ASSERT_TRUE(load_pcm_file(path).ok());
  auto e = held_engine();
  snib_load_state(*e, state_text(path));
  ASSERT_NE(e->recording, nullptr);
  EXPECT_TRUE(held_.empty());
  EXPECT_EQ(e->tap->level(kTapLoading), 0.0f);
  EXPECT_DOUBLE_EQ(e->slices[1].start, 0.1 * 44100.0f);
  EXPECT_DOUBLE_EQ(e->slices[1].end, 0.2 * 44100.0f);
  // The same source again keeps the recording and replaces the slices.
  const auto* before = e->recording.get();
  snib_load_state(*e, state_text(path, 1));
  EXPECT_EQ(e->recording.get(), before);
  EXPECT_EQ(e->slice_count, 1u);
  EXPECT_EQ(e->tap->level(kTapSliceCount), 1.0f);
  // Another state without a source releases it.
  snib_load_state(*e, std::string_view("{}"));
  EXPECT_EQ(e->recording, nullptr);
  EXPECT_EQ(e->slice_count, 0u);
}

TEST_F(SnibLoad, BackgroundLoadIsAdoptedByTheNextBlock) {
  const std::string path = wav("online.wav", 32000.0f);
  auto e = held_engine();
  snib_load_state(*e, state_text(path));
  ASSERT_EQ(held_.size(), 1u);
  EXPECT_EQ(e->tap->level(kTapLoading), 1.0f);
  EXPECT_DOUBLE_EQ(e->slices[1].start, -1.1);
  render(*e, 64, {note_on(0, 36)});
  EXPECT_EQ(e->tap->level(kTapAttached), 0.0f);
  EXPECT_EQ(e->voices[0].state, VoiceState::idle);  // no recording: the note maps to nothing
  held_[0]();
  EXPECT_EQ(e->tap->level(kTapLoading), 0.0f);
  EXPECT_DOUBLE_EQ(e->slices[1].start, -1.1);  // pending until a block adopts it
  const Stereo out = render(*e, 2000, {note_on(0, 37)});
  EXPECT_EQ(e->tap->level(kTapAttached), 1.0f);
  EXPECT_NEAR(e->slices[1].start, 0.1 * 32000.0, 1e-9);
  EXPECT_NEAR(e->slices[1].end, 0.2 * 32000.0, 1e-9);
  EXPECT_GT(out.left[1500], 0.0f);
}

TEST_F(SnibLoad, OnlyThePresentSourceIsAdopted) {
  const std::string a = wav("older.wav", 48000.0f, 0.25f), b = wav("newer.wav", 48000.0f, 0.5f);
  auto e = held_engine();
  snib_load_state(*e, state_text(a));
  snib_load_state(*e, state_text(b));
  ASSERT_EQ(held_.size(), 2u);
  held_[0]();  // the older loader finishes alone
  render(*e, 16, {});
  EXPECT_EQ(e->recording, nullptr);
  held_[1]();
  held_[0]();  // and once more, last
  render(*e, 16, {});
  ASSERT_NE(e->recording, nullptr);
  EXPECT_EQ(e->recording->path, b);
}

TEST_F(SnibLoad, SlotsAndLimits) {
  const std::string path = wav("many.wav", 48000.0f, 0.5f, 480000);
  ASSERT_TRUE(load_pcm_file(path).ok());
  auto e = held_engine();
  snib_load_state(*e, state_text(path, 60));
  EXPECT_EQ(e->slice_count, 48u);
  EXPECT_EQ(e->tap->level(kTapSliceCount), 48.0f);
  // A file that does not decode: no recording, slot 7 back at 0.
  auto f = snib_engine();
  snib_load_state(*f, state_text((dir_ / "missing.wav").string()));
  for (int i = 0; i < 500 && f->tap->level(kTapLoading) != 0.0f; ++i) usleep(2000);
  EXPECT_EQ(f->tap->level(kTapLoading), 0.0f);
  render(*f, 16, {});
  EXPECT_EQ(f->recording, nullptr);
  // A loader that cannot start leaves slot 7 at 0.
  auto g = snib_engine();
  g->start_loader = [](std::function<void()>) { return false; };
  snib_load_state(*g, state_text(wav("refused.wav", 48000.0f)));
  EXPECT_EQ(g->tap->level(kTapLoading), 0.0f);
  // Hostile seconds never pass for frames.
  auto h = held_engine();
  snib_load_state(*h, std::string_view(R"({"source":"nowhere.wav","slices":[{"s":-5,"e":-1}]})"));
  EXPECT_LT(h->slices[0].start, 0.0);
  EXPECT_DOUBLE_EQ(h->slices[0].start, -1.0);
}

TEST_F(SnibLoad, OfflineLoadsSynchronously) {
  const std::string path = wav("offline.wav", 48000.0f);
  auto e = held_engine();
  snib_load_state(*e, state_text(path));
  ASSERT_EQ(held_.size(), 1u);
  snib_set_offline(*e, true);
  ASSERT_NE(e->recording, nullptr);
  EXPECT_NEAR(e->slices[1].start, 0.1 * 48000.0, 1e-9);
  const Stereo out = render(*e, 2000, {note_on(0, 37)});
  EXPECT_GT(out.left[1500], 0.0f);
  // Once offline, a new source loads inside load_state.
  const std::string next = wav("offline2.wav", 48000.0f);
  snib_load_state(*e, state_text(next));
  ASSERT_NE(e->recording, nullptr);
  EXPECT_EQ(e->recording->path, next);
  EXPECT_EQ(held_.size(), 1u);
}

}  // namespace
}  // namespace brovane::snib
