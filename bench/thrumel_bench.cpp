// Thrumel at 48 kHz in 256-frame blocks: 16 voices of a plain kit, idle, the worst case
// (64 voices on two microphones through every pad and bus stage), and loading a kit of
// 192 stereo FLAC hits against one thread decoding the same files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "engine/assets/audio_decode.hpp"
#include "engine/assets/flac_writer.hpp"
#include "engine/assets/pcm/pcm_buffer.hpp"
#include "engine/devices/thrumel/kit/kit_cache.hpp"
#include "engine/devices/thrumel/sampler/sampler.hpp"
#include "engine/devices/thrumel/state/state.hpp"

namespace brovane::thrumel::thrumel_bench {
namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path path;
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

fs::path bench_folder(const std::string& tag) {
  return fs::temp_directory_path() / ("brovane-bench-" + tag + "-" + std::to_string(::getpid()));
}

// A decaying stereo hit of `seconds` with a pitch of its own.
std::vector<std::vector<float>> hit_channels(int index, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * 48000.0);
  std::vector<std::vector<float>> ch(2, std::vector<float>(frames));
  std::uint32_t x = 17u + static_cast<std::uint32_t>(index);
  for (std::size_t n = 0; n < frames; ++n) {
    x = x * 1664525u + 1013904223u;
    const double t = static_cast<double>(n) / 48000.0;
    const double env = std::exp(-4.0 * t);
    const float noise = (static_cast<float>(x >> 8) / 16777216.0f - 0.5f) * 0.2f;
    ch[0][n] = static_cast<float>(env * (0.4 * std::sin(2 * std::numbers::pi * (60.0 + 13.0 * index) * t) + noise));
    ch[1][n] = static_cast<float>(env * (0.4 * std::sin(2 * std::numbers::pi * (61.0 + 13.0 * index) * t) - noise));
  }
  return ch;
}

// A kit of `pads` pads from note 36, one hit each on every microphone, `seconds` long.
fs::path write_kit(const std::string& tag, int pads, int mics, double seconds, int rr = 1) {
  const fs::path f = bench_folder(tag);
  std::string json = R"({"format":1,"name":")" + tag + R"(","mics":[)";
  for (int m = 0; m < mics; ++m) json += std::string(m ? "," : "") + "\"m" + std::to_string(m) + "\"";
  json += R"(],"pads":[)";
  int index = 0;
  for (int p = 0; p < pads; ++p) {
    json += std::string(p ? "," : "") + R"({"note":)" + std::to_string(36 + p) + R"(,"layers":[{"vel":[1,127],"rr":[)";
    for (int r = 0; r < rr; ++r) {
      json += std::string(r ? "," : "") + R"({"files":{)";
      for (int m = 0; m < mics; ++m) {
        const std::string name = "s" + std::to_string(index) + ".flac";
        (void)encode_flac((f / name).string(), hit_channels(index++, seconds), 48000);
        json += std::string(m ? "," : "") + "\"m" + std::to_string(m) + "\":\"" + name + "\"";
      }
      json += "}}";
    }
    json += "]}]}";
  }
  json += "]}";
  std::ofstream(f / "kit.json", std::ios::binary) << json;
  return f;
}

struct Player {
  explicit Player(const fs::path& kit, State s = {}) {
    s.kit = kit.string();
    p.prepare(48000.0f, 1024);
    p.set_offline(true);
    p.load_state(thrumel_state_to_json(s));
    for (const ParamSpec& row : bus_controls()) params.emplace(std::string(row.id), row.default_value);
  }
  ThrumelProcessor p;
  ParamMap params;
};

// Blocks of 256 frames; `pads` pads struck in turn so each is hit every `period` frames.
void run_blocks(benchmark::State& state, Player& player, int pads, std::uint32_t period, float pitch_st = 0.0f) {
  (void)pitch_st;
  std::vector<float> l(256), r(256);
  std::uint64_t frame = 0;
  const std::uint32_t step = pads > 0 ? period / static_cast<std::uint32_t>(pads) : 0;
  std::vector<MidiEvent> events;
  std::uint64_t next_hit = 0;  // the hits' frames step apart from 0, found without a division per frame
  for (auto _ : state) {
    events.clear();
    for (; pads > 0 && next_hit < frame + 256; next_hit += step) {
      const auto pad = static_cast<std::uint8_t>(36 + (next_hit / step) % pads);
      events.push_back(MidiEvent{static_cast<std::uint32_t>(next_hit - frame), 0x90, pad, 110});
    }
    ProcessContext c;
    c.events = events;
    player.p.process(l.data(), r.data(), 256, c);
    benchmark::DoNotOptimize(l.data());
    frame += 256;
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 256, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Eight pads each every 0.5 s with 1 s hits: two voices per pad sound at once. Argument 1
// runs the vector passes (voices in lanes, eight-frame reads), 0 their scalar twins.
void BM_ThrumelSixteenVoices(benchmark::State& state) {
  static const Scratch kit{write_kit("thrumel-16", 8, 1, 1.0)};
  Player player(kit.path);
  player.p.mutable_record().lane_reads = state.range(0) != 0;
  run_blocks(state, player, 8, 24000);
}
BENCHMARK(BM_ThrumelSixteenVoices)->Arg(1)->Arg(0)->UseRealTime();

void BM_ThrumelIdle(benchmark::State& state) {
  static const Scratch kit{write_kit("thrumel-idle", 8, 1, 0.2)};
  Player player(kit.path);
  run_blocks(state, player, 0, 0);
}
BENCHMARK(BM_ThrumelIdle)->UseRealTime();

void BM_ThrumelWorstCase(benchmark::State& state) {
  static const Scratch kit{write_kit("thrumel-worst", 32, 2, 1.0)};
  State s;
  for (int p = 0; p < 32; ++p) s.pads[static_cast<std::uint8_t>(36 + p)]["tune_st"] = 3.0;
  for (int p = 0; p < 4; ++p) {
    auto& e = s.pads[static_cast<std::uint8_t>(36 + p)];
    e["eq_low_db"] = 4.0;
    e["eq_mid2_db"] = -3.0;
    e["comp_ratio"] = 4.0;
    e["trans_attack_db"] = 4.0;
    e["drive"] = 0.5;
  }
  Player player(kit.path, s);
  for (const auto& [k, v] : std::initializer_list<std::pair<const char*, double>>{
           {"polyphony", 64}, {"glue", 0.5}, {"parallel", 0.5}, {"room", 0.5}, {"bus_low_db", 3},
           {"bus_presence_db", 2}, {"bus_drive", 0.5}}) {
    player.params[k] = v;
  }
  player.p.set_params(player.params);
  // 32 pads each every ~0.84 s with 1 s hits (pitched up: ~0.84 s long): 64 voices.
  run_blocks(state, player, 32, 32 * 1260);
}
BENCHMARK(BM_ThrumelWorstCase)->UseRealTime();

const fs::path& load_kit() {
  static const Scratch kit{write_kit("thrumel-load", 96, 1, 1.5, 2)};
  return kit.path;
}

// One thread decoding and converting the same 192 files: the reference for the loader.
void BM_ThrumelLoadOneThread(benchmark::State& state) {
  std::vector<std::string> files;
  for (int i = 0; i < 192; ++i) files.push_back((load_kit() / ("s" + std::to_string(i) + ".flac")).string());
  for (auto _ : state) {
    for (const std::string& f : files) {
      auto d = decode_audio_file(f);
      benchmark::DoNotOptimize(pcm_from_channels(d.value().channels, 48000.0f));
    }
  }
}
BENCHMARK(BM_ThrumelLoadOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThrumelLoadKit(benchmark::State& state) {
  const Manifest m = read_kit_manifest(load_kit()).value();
  for (auto _ : state) {
    std::atomic<float> progress{0.0f};
    auto kit = load_kit_job(1, load_kit(), m, {}, 48000.0, progress);
    benchmark::DoNotOptimize(kit.ok());
  }
}
BENCHMARK(BM_ThrumelLoadKit)->Unit(benchmark::kMillisecond)->UseRealTime();

// A reload after one assignment changed: every other buffer still alive is shared.
void BM_ThrumelReloadOneAssignment(benchmark::State& state) {
  const Manifest m = read_kit_manifest(load_kit()).value();
  std::atomic<float> progress{0.0f};
  auto held = load_kit_job(1, load_kit(), m, {}, 48000.0, progress);
  std::vector<Assign> assigns(1);
  assigns[0].note = 40;
  assigns[0].file = (load_kit() / "s7.flac").string();
  const Manifest edited = edit_kit_pads(m, assigns);
  for (auto _ : state) {
    auto kit = load_kit_job(2, load_kit(), edited, {}, 48000.0, progress);
    benchmark::DoNotOptimize(kit.ok());
  }
}
BENCHMARK(BM_ThrumelReloadOneAssignment)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brovane::thrumel::thrumel_bench
