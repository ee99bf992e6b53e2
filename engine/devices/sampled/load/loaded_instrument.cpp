/*
 * Turns a manifest into the runtime instrument in two passes. decode_all collects the distinct
 * sample files and decodes them in one batch; Builder then walks the same tree, looks each file up
 * in that result and works out trims, loops, pitch and gain. Whatever has no audio drops out
 * upwards, from sample to layer to zone, but articulations stay even when empty, so their indices
 * match the manifest's. The links and the keyswitch map come last because they depend on which
 * zones were kept.
 */
#include "engine/devices/sampled/load/loaded_instrument.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "engine/assets/sample_path.hpp"

namespace brovane::sampled {
namespace loaded_instrument_detail {

namespace fs = std::filesystem;

// A file text resolved inside the instrument folder, or why it cannot be.
OrMessage<fs::path> resolve(const fs::path& folder, std::string_view text) {
  return resolve_sample_file(folder, text, "instrument folder");
}

// Clamped both ways before converting: with a limit of 48, 60 dB counts as 48 and gives about 251,
// and -6 dB gives about 0.5.
double db_to_gain(float db, float limit) {
  return std::pow(10.0, static_cast<double>(std::clamp(db, -limit, limit)) / 20.0);
}

inline constexpr float kLevelLimitDb = 48.0f;
inline constexpr float kTuneLimitCents = 100.0f;
// Measured after conversion to the engine rate.
inline constexpr double kMinLoopFrames = 64.0;

struct Decoded {
  std::map<fs::path, std::size_t> index;  // resolved path to place in `results`
  std::vector<OrMessage<RatedPcm>> results;
};

// First pass. Files that do not resolve are passed over silently here, because Builder::sample
// resolves them again and records the problem. `outputs` must not exceed the manifest's output
// count.
Decoded decode_all(const fs::path& folder, const Manifest& m, std::size_t outputs, double rate,
                   LoadProgress& progress, const BuildOptions& options) {
  Decoded d;
  std::vector<std::string> files;
  for (const Articulation& a : m.articulations) {
    for (const Zone& z : a.zones) {
      for (const Layer& l : z.layers) {
        for (const Sample& s : l.rr) {
          for (std::size_t o = 0; o < outputs; ++o) {
            const auto it = s.files.find(m.outputs[o]);
            if (it == s.files.end()) continue;
            OrMessage<fs::path> p = resolve(folder, it->second);
            if (!p) continue;
            // emplace succeeds only for a path not seen before, so a file shared by several round
            // robins is decoded once. The stored number is its place in `files`, and so in
            // `results`.
            if (d.index.emplace(p.value(), files.size()).second) files.push_back(p.value().string());
          }
        }
      }
    }
  }
  PcmDecodeJob job;
  job.workers = options.workers;
  job.max_bytes = options.max_sample_bytes;
  job.over_cap = "the instrument's samples pass " + std::to_string(options.max_sample_bytes >> 20) + " MB";
  job.progress = &progress;
  d.results = decode_pcm_files(files, rate, job);
  return d;
}

// Second pass, used for one build only: it holds references to the caller's data and writes
// problems and byte counts straight into `out`. next_slot runs on across all articulations.
struct Builder {
  const fs::path& folder;
  const Manifest& m;
  double rate;
  std::size_t outputs;
  double instrument_gain;
  const Decoded& decoded;
  LoadedInstrument& out;
  std::set<const PcmBuffer*> counted;
  std::uint16_t next_slot = 0;

  // The round robin's audio per output, with the rate of its (last) file.
  std::optional<LoadedSample> sample(const Sample& s, std::uint8_t zone_root) {
    LoadedSample ls;
    // With no decoded file the ratio below becomes 1 and the length 0, and the sample is dropped.
    double file_rate = rate;
    for (std::size_t o = 0; o < outputs; ++o) {
      const auto it = s.files.find(m.outputs[o]);
      if (it == s.files.end()) continue;
      const std::string_view text = it->second;
      OrMessage<fs::path> p = resolve(folder, text);
      if (!p) {
        out.sample_problems.push_back(p.message());
        continue;
      }
      const auto found = decoded.index.find(p.value());
      // Reached when a path resolves now but did not during the first pass, so nothing was decoded
      // for it.
      if (found == decoded.index.end()) {
        out.sample_problems.emplace_back(text);
        continue;
      }
      const OrMessage<RatedPcm>& r = decoded.results[found->second];
      if (!r) {
        out.sample_problems.push_back(std::string(text) + ": " + r.message());
        continue;
      }
      ls.audio[o] = r.value().buffer;
      file_rate = r.value().file_rate;
      // A buffer shared by several round robins adds its bytes once.
      if (counted.insert(ls.audio[o].get()).second) out.sample_bytes += pcm_buffer_bytes(*ls.audio[o]);
    }
    // Manifest positions count frames of the file. For a 44100 Hz file at 48000 the ratio is about
    // 1.088, so offset 44100 becomes frame 48000.
    const double ratio = rate / file_rate;
    double frames = 0.0;
    // The longer of the two outputs sets the length.
    for (const auto& a : ls.audio) {
      if (a) frames = std::max(frames, static_cast<double>(a->frames));
    }
    ls.end_frame = frames;
    if (s.end) ls.end_frame = std::min(ls.end_frame, static_cast<double>(*s.end) * ratio);
    const double last = ls.end_frame - 1.0;
    ls.start_frame = s.offset ? std::max(std::min(static_cast<double>(*s.offset) * ratio, last), 0.0) : 0.0;
    // More than one frame must remain between start and end: an end of 1 gives last 0 and start 0,
    // which is dropped.
    if (ls.end_frame <= 0.0 || last <= ls.start_frame) return std::nullopt;
    if (s.loop_frames) {
      ls.loop_start = static_cast<double>((*s.loop_frames)[0]) * ratio;
      ls.loop_end = std::min(static_cast<double>((*s.loop_frames)[1]) * ratio, last);
      // A loop that is too short, even through the clamp to the last frame, plays unlooped:
      // 100..150 at ratio 1 is 50 frames, under the 64 needed.
      ls.looped = ls.loop_end - ls.loop_start >= kMinLoopFrames;
    }
    const int sample_root = s.root ? *s.root : zone_root;
    const double tune = std::clamp(s.tune_cents, -kTuneLimitCents, kTuneLimitCents);
    // The ratio that makes the recording sound at the zone's root. Zone root 60 with sample root
    // 57 gives 2^(3/12), about 1.189; a tune of +100 cents multiplies by about 0.944, lowering it
    // a semitone.
    ls.pitch = std::exp2((zone_root - sample_root) / 12.0) * std::exp2(-tune / 1200.0);
    // Sample and instrument levels are limited separately, so together they can pass 48 dB.
    ls.gain = static_cast<float>(db_to_gain(s.gain_db, kLevelLimitDb) * instrument_gain);
    return ls;
  }

  std::optional<LoadedZone> zone(const Zone& z) {
    LoadedZone lz;
    for (const Layer& l : z.layers) {
      LoadedLayer ll;
      for (const Sample& s : l.rr) {
        if (auto ls = sample(s, z.root)) ll.samples.push_back(std::move(*ls));
      }
      if (ll.samples.empty()) continue;
      // Taken only once the layer is known to stay, so slots have no gaps and the final next_slot
      // equals the number of kept layers.
      ll.rr_slot = next_slot++;
      ll.vel_lo = l.vel[0];
      ll.vel_hi = l.vel[1];
      lz.layers.push_back(std::move(ll));
    }
    if (lz.layers.empty()) return std::nullopt;
    lz.root = z.root;
    // Without a key range the zone answers to its root alone.
    lz.lo = z.keys ? (*z.keys)[0] : z.root;
    lz.hi = z.keys ? (*z.keys)[1] : z.root;
    lz.string = z.position ? z.position->string : kNoString;
    lz.fret = z.position ? z.position->fret : 0;
    lz.from = z.from ? *z.from : kNoFromNote;
    return lz;
  }

  LoadedArticulation articulation(const Articulation& a) {
    LoadedArticulation la;
    la.id = a.id;
    la.name = a.name.empty() ? a.id : a.name;
    la.kind = articulation_kind(a.kind);
    la.stack = a.mode == "stack";
    la.via = legato_via(a.via);
    la.on = trigger_on(a.on);
    la.keyswitch = a.keyswitch;
    if (a.for_id) {
      // The first articulation with that id wins. When none has it, for_index stays empty, which
      // articulation_links reads as belonging to every articulation.
      const auto it = std::find_if(m.articulations.begin(), m.articulations.end(),
                                   [&](const Articulation& b) { return b.id == *a.for_id; });
      if (it != m.articulations.end()) la.for_index = static_cast<std::size_t>(it - m.articulations.begin());
    }
    for (const Zone& z : a.zones) {
      if (auto lz = zone(z)) la.zones.push_back(std::move(*lz));
    }
    // Returned even without zones, because for_index and the link lists count positions in the
    // manifest's order.
    return la;
  }
};

}  // namespace loaded_instrument_detail

ArticulationKind articulation_kind(std::string_view kind) {
  if (kind == "oneshot") return ArticulationKind::oneshot;
  if (kind == "legato") return ArticulationKind::legato;
  if (kind == "release") return ArticulationKind::release;
  if (kind == "noise") return ArticulationKind::noise;
  // Unknown kinds play as sustain; check_instrument_manifest warns about them.
  return ArticulationKind::sustain;
}

LegatoVia legato_via(const std::optional<std::string>& via) {
  // An empty optional equals none of the words, so an absent value falls through to none.
  if (via == "hammer") return LegatoVia::hammer;
  if (via == "pull") return LegatoVia::pull;
  if (via == "slide") return LegatoVia::slide;
  return LegatoVia::none;
}

TriggerOn trigger_on(const std::optional<std::string>& on) {
  if (on == "shift") return TriggerOn::shift;
  if (on == "slide") return TriggerOn::slide;
  if (on == "release") return TriggerOn::release;
  if (on == "pedal_down") return TriggerOn::pedal_down;
  if (on == "pedal_up") return TriggerOn::pedal_up;
  return TriggerOn::none;
}

std::vector<std::size_t> main_articulation_indices(const std::vector<LoadedArticulation>& arts) {
  std::vector<std::size_t> out;
  for (std::size_t j = 0; j < arts.size(); ++j) {
    const ArticulationKind k = arts[j].kind;
    if ((k == ArticulationKind::sustain || k == ArticulationKind::oneshot) && !arts[j].zones.empty()) out.push_back(j);
  }
  return out;
}

std::vector<std::vector<std::size_t>> articulation_links(const std::vector<LoadedArticulation>& arts,
                                                         ArticulationKind kind) {
  std::vector<std::vector<std::size_t>> out(arts.size());
  for (std::size_t k = 0; k < arts.size(); ++k) {
    for (std::size_t j = 0; j < arts.size(); ++j) {
      const LoadedArticulation& a = arts[j];
      // With 0 and 1 sustain and 2 a release whose for_index is 1, the release lists are {}, {2},
      // {}. Without for_index, 2 would appear in all three, its own included.
      if (a.kind == kind && !a.zones.empty() && (!a.for_index || *a.for_index == k)) out[k].push_back(j);
    }
  }
  return out;
}

OrMessage<RatedPcm> decode_instrument_sample(const std::filesystem::path& file, double engine_rate) {
  return decode_pcm_at_rate(file.string(), engine_rate);
}

LoadedInstrument build_loaded_instrument(const std::filesystem::path& folder, const Manifest& m, std::uint64_t load_key,
                                         double engine_rate, LoadProgress& progress, const BuildOptions& options) {
  using namespace loaded_instrument_detail;
  const auto started = std::chrono::steady_clock::now();
  // LoadedSample::audio has two places, so further outputs are ignored.
  const std::size_t outputs = std::min<std::size_t>(m.outputs.size(), 2);
  const Decoded decoded = decode_all(folder, m, outputs, engine_rate, progress, options);

  LoadedInstrument out;
  out.folder = folder;
  out.manifest = m;
  out.load_key = load_key;
  out.sample_rate = static_cast<float>(engine_rate);
  // The builder keeps a reference to `out`, filling sample_problems and sample_bytes while the
  // articulations are added.
  Builder b{folder, m, engine_rate, outputs, db_to_gain(m.level_db, kLevelLimitDb), decoded, out, {}};
  out.articulations.reserve(m.articulations.size());
  for (const Articulation& a : m.articulations) out.articulations.push_back(b.articulation(a));
  out.layer_count = b.next_slot;

  out.main_articulations = main_articulation_indices(out.articulations);
  out.legato_links = articulation_links(out.articulations, ArticulationKind::legato);
  out.release_links = articulation_links(out.articulations, ArticulationKind::release);
  out.noise_links = articulation_links(out.articulations, ArticulationKind::noise);
  // Zero would mean articulation 0, so the empty mark has to be written explicitly.
  out.keyswitch_map.fill(-1);
  for (const std::size_t j : out.main_articulations) {
    // When two main articulations share a keyswitch the later one wins. The remainder keeps the
    // index inside the table: 130 lands on 2.
    if (const auto n = out.articulations[j].keyswitch) out.keyswitch_map[*n % 128] = static_cast<std::int16_t>(j);
  }
  if (m.profile == "fretted" && m.fretted) {
    const std::size_t n = std::min(m.fretted->strings.size(), kMaxStrings);
    for (std::size_t i = 0; i < n; ++i) out.string_notes[i] = m.fretted->strings[i].open;
    out.string_count = n;
    out.frets = m.fretted->frets;
  }
  // Stays at least 1 even when the manifest names no outputs.
  out.output_count = std::max<std::size_t>(outputs, 1);
  out.load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return out;
}

}  // namespace brovane::sampled
