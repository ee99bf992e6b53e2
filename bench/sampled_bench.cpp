// Kesh's instruments: building one from a minute of FLAC on one and on four workers,
// answering a cached instrument, reading a large manifest and listing a library.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/wav_writer.hpp"
#include "engine/devices/sampled/library/library.hpp"
#include "engine/devices/sampled/load/instrument_cache.hpp"

namespace brovane::sampled::sampled_bench {
namespace {

namespace fs = std::filesystem;

// The process id keeps two runs at the same time apart. Within one run only the tag separates
// folders, so each use needs its own. Nothing is created here.
fs::path bench_folder(const std::string& tag) {
  return fs::temp_directory_path() / ("brovane-bench-" + tag + "-" + std::to_string(::getpid()));
}

// Parent folders come first because opening a stream does not create them. The temporary stream
// closes at the end of its statement, so the text is on file before the caller goes on.
void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Runs the encoder as a child process and waits for it. The paths go in as separate arguments,
// with no shell between, so spaces in them need no quoting.
bool run_ffmpeg(const std::string& in, const std::string& out) {
  const pid_t pid = ::fork();
  // The exec call returns only when it fails. The child must then leave through _exit, which skips
  // the static destructors and stream buffers it inherited from the parent.
  if (pid == 0) {
    ::execlp("ffmpeg", "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", in.c_str(), "-c:a", "flac",
             out.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The exit code means something only after a normal exit, so a child ended by a signal counts as
  // failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder removed when the program ends.
struct Scratch {
  fs::path path;
  ~Scratch() {
    // The error-code overload keeps a failed removal from throwing, which would end the program
    // from inside a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// 64 stereo 44.1 kHz FLAC files of 0.94 s (a minute in all), one round robin each.
const fs::path& flac_instrument() {
  // The lambda runs on the first call only. Later calls, from either benchmark that uses the
  // files, get the same folder, which lives until static destruction.
  static const Scratch folder{[] {
    const fs::path f = bench_folder("kesh-flac");
    std::string rr;
    for (int i = 0; i < 64; ++i) {
      const std::size_t frames = 41454;  // 0.94 s
      std::vector<std::vector<float>> ch(2, std::vector<float>(frames));
      std::uint32_t x = 7u + static_cast<std::uint32_t>(i);
      for (std::size_t n = 0; n < frames; ++n) {
        // The unsigned product wraps at 32 bits, as this kind of generator needs. Seeding from the
        // file number makes the files differ from each other but come out the same in every run.
        x = x * 1664525u + 1013904223u;
        const double t = static_cast<double>(n) / 44100.0;
        // The top 24 bits divided by 2^24 give 0 up to just under 1, so the noise stays within
        // -0.005 to 0.005.
        const float noise = (static_cast<float>(x >> 8) / 16777216.0f - 0.5f) * 0.01f;
        // With the noise added on the left and subtracted on the right, and tones 1 Hz apart, the
        // right channel is not a copy of the left. The peak is about 0.405, well clear of
        // clipping.
        ch[0][n] = static_cast<float>(0.4 * std::sin(2 * M_PI * (110.0 + 7.0 * i) * t)) + noise;
        ch[1][n] = static_cast<float>(0.4 * std::sin(2 * M_PI * (111.0 + 7.0 * i) * t)) - noise;
      }
      const std::string name = "s" + std::to_string(i);
      const fs::path wav = f / (name + ".wav");
      (void)write_wav_file(wav.string(), ch, 2, 44100.0, 24);
      run_ffmpeg(wav.string(), (f / (name + ".flac")).string());
      fs::remove(wav);
      // The comma goes before each entry but the first. For i = 1 this appends
      // ,{"files":{"main":"s1.flac"}}.
      rr += std::string(i ? "," : "") + R"({"files":{"main":")" + name + R"(.flac"}})";
    }
    // All 64 files become round robins of a single layer that spans velocities 1 to 127.
    write_text(f / "instrument.json", R"({"articulations":[{"id":"a","kind":"sustain","zones":[{"root":60,
      "layers":[{"vel":[1,127],"rr":[)" + rr + "]}]}]}]}");
    return f;
  }()};
  return folder.path;
}

// The manifest is read once, outside the timing. Each iteration then builds the whole instrument
// again, with the worker count taken from the benchmark's argument.
void BM_KeshBuildMinuteOfFlac(benchmark::State& state) {
  const fs::path f = flac_instrument();
  const auto m = read_instrument_manifest(f);
  if (!m) {
    state.SkipWithError(m.message().c_str());
    return;
  }
  BuildOptions options;
  options.workers = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    LoadProgress progress{0.0f};
    LoadedInstrument li = build_loaded_instrument(f, m.value(), 1, 48000.0, progress, options);
    // A build can return with samples missing, which would make its time misleading. The break is
    // needed because SkipWithError does not leave the loop by itself.
    if (!li.sample_problems.empty()) {
      state.SkipWithError(li.sample_problems[0].c_str());
      break;
    }
    benchmark::DoNotOptimize(li);
  }
}
// Wall time is used because the default CPU time covers the main thread only and would leave out
// work done on the other workers.
BENCHMARK(BM_KeshBuildMinuteOfFlac)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first spawn starts the load and the poll waits up to 60 seconds for it. The loop then times
// spawn for a selection that is already loaded.
void BM_KeshCachedKey(benchmark::State& state) {
  const fs::path f = flac_instrument();
  // The cache is kept across repeated calls of this function and deliberately never deleted, so
  // its destructor does not run at program exit.
  static InstrumentCache& cache = *new InstrumentCache;
  const InstrumentSelection s{f, 48000.0};
  cache.spawn(s, nullptr);
  if (cache.poll(instrument_identity(s), std::chrono::seconds(60)).state != LoadStatus::State::ready) {
    state.SkipWithError("the instrument did not load");
    return;
  }
  for (auto _ : state) {
    LoadStatus st = cache.spawn(s, nullptr);
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_KeshCachedKey)->Unit(benchmark::kMicrosecond);

// 16 articulations x 60 zones x 4 layers x 4 round robins.
std::string large_manifest() {
  std::string arts;
  for (int a = 0; a < 16; ++a) {
    std::string zones;
    for (int z = 0; z < 60; ++z) {
      std::string layers;
      for (int l = 0; l < 4; ++l) {
        std::string rr;
        for (int r = 0; r < 4; ++r) {
          // The first name is a0/z0_l0_r0. Two files per round robin, over 16 x 60 x 4 x 4 = 15360
          // of them, make 30720 file names.
          const std::string file = "a" + std::to_string(a) + "/z" + std::to_string(z) + "_l" + std::to_string(l) +
                                   "_r" + std::to_string(r);
          rr += std::string(r ? "," : "") + R"({"files":{"close":")" + file + R"(_c.flac","room":")" + file +
                R"(_r.flac"},"gain_db":-1.5,"tune_cents":3,"loop_frames":[1000,90000]})";
        }
        // The layers split velocity into 1-32, 33-64, 65-96 and 97-127. The comparison takes one
        // off the last bound, which would otherwise be 128, past the MIDI maximum.
        layers += std::string(l ? "," : "") + R"({"vel":[)" + std::to_string(1 + 32 * l) + "," +
                  std::to_string(32 * l + 32 - (l == 3)) + R"(],"rr":[)" + rr + "]}";
      }
      // Each zone covers just its own root key, from 30 to 89, so zones never overlap.
      zones += std::string(z ? "," : "") + R"({"root":)" + std::to_string(30 + z) + R"(,"keys":[)" +
               std::to_string(30 + z) + "," + std::to_string(30 + z) + R"(],"layers":[)" + layers + "]}";
    }
    arts += std::string(a ? "," : "") + R"({"id":"art)" + std::to_string(a) + R"(","kind":"sustain","zones":[)" +
            zones + "]}";
  }
  return R"({"outputs":["close","room"],"articulations":[)" + arts + "]}";
}

// Times the file access and the parsing together; the parse benchmark below shows the parsing
// share. An error breaks out of the loop rather than returning, so the folder is still removed.
void BM_KeshReadLargeManifest(benchmark::State& state) {
  const fs::path f = bench_folder("kesh-manifest");
  write_text(f / "instrument.json", large_manifest());
  for (auto _ : state) {
    auto m = read_instrument_manifest(f);
    if (!m) {
      state.SkipWithError(m.message().c_str());
      break;
    }
    benchmark::DoNotOptimize(m);
  }
  fs::remove_all(f);
}

// The JSON reading alone, of the same text.
void BM_KeshParseLargeManifest(benchmark::State& state) {
  const std::string text = large_manifest();
  for (auto _ : state) {
    auto m = parse_instrument_manifest(text);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_KeshParseLargeManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeshReadLargeManifest)->Unit(benchmark::kMillisecond);

// 20 instruments of 1000 files each: as installed a while ago (folder times an hour back,
// so their sizes are known from the last listing) and as just copied in, on the workers
// the listing picks or on a given number.
void list_library(benchmark::State& state, bool settled, std::size_t workers = 0) {
  const fs::path f = bench_folder(settled ? "kesh-library-old" : "kesh-library-new");
  for (int i = 0; i < 20; ++i) {
    const fs::path folder = f / ("Instrument " + std::to_string(i));
    write_text(folder / "instrument.json", R"({"name":"Instrument )" + std::to_string(i) + R"("})");
    // Four bytes per file keep the tree of 20,000 files small on disk. All of this setup is
    // outside the timed loop.
    for (int k = 0; k < 1000; ++k) write_text(folder / "samples" / (std::to_string(k) + ".wav"), "RIFF");
    if (settled) {
      const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
      // The times are set back only after the files are written, since creating an entry renews
      // its folder's modification time.
      fs::last_write_time(folder / "samples", old);
      fs::last_write_time(folder, old);
    }
  }
  for (auto _ : state) {
    auto list = list_instruments(f, workers);
    // A short list would pass for a fast one, so the count is checked on each iteration.
    if (list.size() != 20) {
      state.SkipWithError("not every instrument was listed");
      break;
    }
    benchmark::DoNotOptimize(list);
  }
  // The library may call this function several times while it settles on an iteration count, so
  // each call removes its tree and the next builds a new one.
  fs::remove_all(f);
}
void BM_KeshListInstruments(benchmark::State& state) { list_library(state, true); }
void BM_KeshListNewInstruments(benchmark::State& state) { list_library(state, false); }
void BM_KeshListNewInstrumentsOn(benchmark::State& state) {
  list_library(state, false, static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_KeshListInstruments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeshListNewInstruments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeshListNewInstrumentsOn)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brovane::sampled::sampled_bench
