// kesh-demo --out FOLDER: renders the demo instruments "Demo Keys" and "Demo Pluck" into
// FOLDER (one sub-folder each, with instrument.json and 24-bit WAV samples at 44.1 kHz).
//
// Demo Keys: the basic synthesizer's saw through its low-pass, one zone every 6 semitones
// from C2 to C6, each looped on a whole number of cycles of its note; a soft, darker
// layer (1..90) and a loud, brighter one (91..127).
// Demo Pluck: a six-string fretted instrument (E2 A2 D3 G3 B3 E4, 20 frets) with zones at
// frets 0 and 7 of every string; two layers of two round robins, the later of each pair
// darker; outputs "di" (the synthesizer) and "amp" (the di through the amp); short
// band-limited noise for releases and position shifts; hammer-on and pull-off legato.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/random.hpp"
#include "engine/assets/wav_writer.hpp"
#include "engine/devices/sampled/manifest/manifest.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/json/record.hpp"
#include "engine/processor.hpp"
#include "platform/files.hpp"

namespace brovane::kesh_demo {
namespace {

namespace fs = std::filesystem;
using sampled::Articulation;
using sampled::Layer;
using sampled::Manifest;
using sampled::Sample;
using sampled::Zone;

// Renders two instruments offline, each as a folder of WAV files and one manifest that names them.
// Notes come from the engine's synthesizer, and the plucked ones also pass through the amp;
// filtered noise supplies the handling sounds. A Writer per instrument stores the files and
// remembers whether a write failed, so a failure does not stop the render but shows in the result.
// The manifest is written last, once every sample's path is known.
constexpr double kRate = 44100.0;
// The largest block the processors are prepared for; the loops below cap every process call at it.
constexpr std::uint32_t kBlock = 256;

// Equal temperament with note 69 at 440 Hz: note 36 is 33 semitones lower, 440 * 2^(-2.75), about
// 65.41 Hz.
double note_hz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

// The synthesizer settings that synth_note passes on unchanged. render_keys leaves only the
// resonance at its default, while the plucks set every field.
struct Voice {
  double cutoff = 3000;
  double resonance = 0.7;
  double attack_ms = 5;
  double decay_ms = 300;
  double sustain = 0.7;
  double release_ms = 250;
  double gain_db = -6;
};

// One note of the basic synthesizer's saw: held for `hold_s`, then released for `tail_s`.
std::vector<float> synth_note(int note, std::uint8_t velocity, const Voice& v, double hold_s, double tail_s) {
  // A new processor for every note, so no envelope or filter state carries over from the one
  // before.
  auto p = create_builtin_processor("synth");
  p->prepare(static_cast<float>(kRate), kBlock);
  p->set_params({{"wave", 0},
                 {"attack_ms", v.attack_ms},
                 {"decay_ms", v.decay_ms},
                 {"sustain", v.sustain},
                 {"release_ms", v.release_ms},
                 {"cutoff", v.cutoff},
                 {"resonance", v.resonance},
                 {"gain_db", v.gain_db}});
  // The result is exactly this long. A hold of 2.5 s and a tail of 0.5 s give 110250 + 22050 =
  // 132300 frames, the last block being 204 frames.
  const auto hold = static_cast<std::size_t>(hold_s * kRate);
  const auto total = hold + static_cast<std::size_t>(tail_s * kRate);
  std::vector<float> out(total), right(kBlock);
  for (std::size_t pos = 0; pos < total; pos += kBlock) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, total - pos));
    std::vector<MidiEvent> events;
    if (pos == 0) events.push_back({0, 0x90, static_cast<std::uint8_t>(note), velocity, 3});
    // The note-off goes into the one block that contains the hold's end, at its offset there:
    // frame 110250 lies in the block starting at 110080, so the offset is 170. With no tail the
    // hold ends at the total and no note-off is sent.
    if (hold >= pos && hold < pos + n) {
      events.push_back({static_cast<std::uint32_t>(hold - pos), 0x80, static_cast<std::uint8_t>(note), 0, 3});
    }
    ProcessContext c;
    c.events = events;
    c.sample_rate = static_cast<float>(kRate);
    c.position = pos;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(pos), out.begin() + static_cast<std::ptrdiff_t>(pos + n), 0.0f);
    // The right channel is scratch space reused by every block, so the previous block's output has
    // to be cleared. Only the left channel is returned.
    std::fill(right.begin(), right.end(), 0.0f);
    p->process(out.data() + pos, right.data(), n, c);
  }
  return out;
}

// The di through the amp device (crunch, cabinet on), left channel.
std::vector<float> through_amp(const std::vector<float>& di) {
  auto p = create_builtin_processor("amp");
  p->prepare(static_cast<float>(kRate), kBlock);
  p->set_params({{"model", 1}, {"gain_db", 18}, {"treble", 2}, {"cab", 1}, {"level_db", -8}});
  // Both channels start as the same di and are processed in place; the right one is dropped at the
  // end. The result has the di's length, so the two outputs of a pluck stay aligned.
  std::vector<float> l = di, r = di;
  for (std::size_t pos = 0; pos < l.size(); pos += kBlock) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, l.size() - pos));
    ProcessContext c;
    c.sample_rate = static_cast<float>(kRate);
    p->process(l.data() + pos, r.data() + pos, n, c);
  }
  return l;
}

// Noise band-passed around `centre` Hz, rising in 2 ms and falling over `length_s`.
std::vector<float> noise_burst(std::uint64_t seed, double centre, double q, double length_s, double level) {
  BiquadSection band;
  band.c = design_biquad(BiquadKind::BandPass, static_cast<float>(kRate), static_cast<float>(centre),
                         static_cast<float>(q), 0.0f);
  const auto n = static_cast<std::size_t>(length_s * kRate);
  std::vector<float> out(n);
  // The generator runs from the given seed alone, so the same arguments give the same noise on
  // each run.
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < n; ++i) {
    // Dropping 11 bits leaves 53, which a double holds exactly; scaling by 2^-53 gives 0 up to but
    // not including 1, and the last step maps that to -1..1.
    const double white = static_cast<double>(wyrand_next(state) >> 11) * 0x1p-53 * 2.0 - 1.0;
    const double t = static_cast<double>(i) / kRate;
    // The attack starts from exact silence. At the end of the burst the decay has reached e^-5,
    // about 0.007 of full level, so the cut there is small.
    const double env = std::min(t / 0.002, 1.0) * std::exp(-5.0 * t / length_s);
    // The envelope is applied after the filter, so the filter's ringing is shaped by it too.
    out[i] = static_cast<float>(level * env) * band.process(static_cast<float>(white));
  }
  return out;
}

// A loop of a whole number of cycles of `hz` that is also a whole number of frames within
// a thousandth of a frame, about `seconds` long at most.
std::uint64_t whole_cycle_loop(double hz, double seconds) {
  // At 440 Hz a period is 100.227 frames, and 22 of them make 2205 frames exactly, so the search
  // stops there. A loop of one rounded period would be off by 0.227 frames on each pass, which
  // detunes the note.
  const double period = kRate / hz;
  // The fallback when not even one period fits into `seconds`.
  std::uint64_t best = static_cast<std::uint64_t>(std::round(period));
  double best_error = 1.0;
  for (int cycles = 1; cycles * period <= seconds * kRate; ++cycles) {
    const double frames = cycles * period;
    const double error = std::abs(frames - std::round(frames));
    // The small margin keeps a rounding difference from replacing a shorter loop with a longer one
    // that is no better.
    if (error < best_error - 1e-9) {
      best_error = error;
      best = static_cast<std::uint64_t>(std::round(frames));
    }
    // The first count that is close enough ends the search, so the loop is the shortest such one.
    // If none is, the best count within `seconds` is returned.
    if (error < 1e-3) break;
  }
  return best;
}

// Gathers the outcome of all writes of one instrument: `ok` starts true and, once a write has
// failed, stays false.
struct Writer {
  fs::path folder;
  bool ok = true;

  std::string wav(const std::string& name, const std::vector<float>& x) {
    // The path is relative to the instrument's folder, as the manifest needs it, and it is
    // returned even when the write fails.
    const std::string file = "samples/" + name + ".wav";
    const auto w = write_wav_file((folder / file).string(), {x}, 1, kRate, 24);
    if (!w) {
      std::fprintf(stderr, "kesh-demo: %s\n", w.message().c_str());
      ok = false;
    }
    return file;
  }

  void manifest(const Manifest& m) {
    const std::string text = json::write_as(m, json::Style::pretty) + "\n";
    // The result here is set on failure, the opposite of write_wav_file's, which is set on
    // success.
    if (const auto failed = platform::replace_file(folder / "instrument.json", text)) {
      std::fprintf(stderr, "kesh-demo: cannot write %s: %s\n", failed->path.c_str(), failed->reason.c_str());
      ok = false;
    }
  }
};

Manifest described(std::string id, std::string name, std::string family, std::vector<std::string> tags,
                   std::string about) {
  Manifest m;
  m.id = std::move(id);
  m.name = std::move(name);
  m.family = std::move(family);
  m.tags = std::move(tags);
  m.about = std::move(about);
  m.license = "CC0-1.0";
  m.credit = "Brovane";
  m.source = "rendered by kesh-demo";
  return m;
}

Layer layer(std::uint8_t lo, std::uint8_t hi) {
  Layer l;
  // Both velocities belong to the layer, so neighbouring layers must differ by one, as 90 and 91
  // do.
  l.vel = {lo, hi};
  return l;
}

bool render_keys(const fs::path& root) {
  Writer w{root / "Demo Keys"};
  Manifest m = described("demo-keys", "Demo Keys", "keys", {"demo", "synth", "pad"},
                         "The basic synthesizer's saw through its low-pass, sampled every six semitones.");
  m.outputs = {"main"};
  m.range = {21, 108};
  Articulation sus;
  sus.id = "sustain";
  sus.name = "Sustain";
  sus.kind = "sustain";
  const int first = 36, last = 84;  // C2 .. C6
  // Inside this loop `root` is a note number and hides the folder of the same name, which the
  // Writer has already taken.
  for (int root = first; root <= last; root += 6) {
    Zone z;
    z.root = static_cast<std::uint8_t>(root);
    // Each zone covers six keys, from three below its root to two above: 42 takes 39..44 and 48
    // takes 45..50, with no gap or overlap. The first and last zones stretch to the ends of the
    // range, 21 and 108.
    z.keys = sampled::NotePair{static_cast<std::uint8_t>(root == first ? 21 : root - 3),
                               static_cast<std::uint8_t>(root == last ? 108 : root + 2)};
    struct Take {
      const char* name;
      std::uint8_t lo, hi, velocity;
      double cutoff, gain_db;
    };
    // The cutoff rises with the note so that high notes keep their overtones: the loud take has
    // about 3023 Hz at note 36 and 10872 Hz at note 84. Each take is played at a velocity inside
    // its own layer.
    for (const Take& t : {Take{"soft", 1, 90, 70, 900.0 + 4.0 * note_hz(root), -12.0},
                          Take{"loud", 91, 127, 120, 2500.0 + 8.0 * note_hz(root), -6.0}}) {
      Voice v;
      v.cutoff = std::min(t.cutoff, 16000.0);
      v.gain_db = t.gain_db;
      v.attack_ms = 8;
      v.decay_ms = 400;
      v.sustain = 0.75;
      v.release_ms = 300;
      // The hold must outlast the loop, which starts at 1.2 s and is at most 1 s long, so it ends
      // by 2.2 s.
      const double hold = 2.5;
      Sample s;
      // The key must be one of the names in m.outputs.
      s.files.insert_or_assign("main", w.wav("keys_" + std::to_string(root) + "_" + t.name,
                                             synth_note(root, t.velocity, v, hold, 0.5)));
      // The loop starts once the envelope has settled (1.2 s) and ends before the release.
      const auto start = static_cast<std::uint64_t>(1.2 * kRate);
      s.loop_frames = std::array<std::uint64_t, 2>{start, start + whole_cycle_loop(note_hz(root), 1.0)};
      Layer l = layer(t.lo, t.hi);
      l.rr.push_back(std::move(s));
      z.layers.push_back(std::move(l));
    }
    sus.zones.push_back(std::move(z));
  }
  m.articulations.push_back(std::move(sus));
  w.manifest(m);
  return w.ok;
}

bool render_pluck(const fs::path& root) {
  Writer w{root / "Demo Pluck"};
  Manifest m = described("demo-pluck", "Demo Pluck", "guitar", {"demo", "pluck", "fretted"},
                         "A plucked six-string made by the basic synthesizer, clean and through the amp.");
  m.profile = "fretted";
  m.outputs = {"di", "amp"};
  // From the lowest open string, 40, to the highest string's last fret, 64 + 20 = 84.
  m.range = {40, 84};
  // The index into this array is the string number in every zone's position, and `names` runs
  // parallel to it.
  const int opens[] = {40, 45, 50, 55, 59, 64};
  const char* names[] = {"E", "A", "D", "G", "B", "e"};
  sampled::Fretted fretted;
  fretted.frets = 20;
  for (int i = 0; i < 6; ++i) fretted.strings.push_back({names[i], static_cast<std::uint8_t>(opens[i])});
  m.fretted = fretted;

  // A pluck of the note on both outputs; `bright` scales the low-pass.
  auto pluck = [&](const std::string& name, int note, std::uint8_t velocity, double bright, double decay_ms,
                   double gain_db) {
    Voice v;
    v.attack_ms = 1;
    v.decay_ms = decay_ms;
    // With no sustain the note dies away by itself: the decays used here, 600 to 900 ms, fit
    // inside the 1.6 s hold.
    v.sustain = 0;
    v.release_ms = 120;
    v.cutoff = std::min(bright * (600.0 + 6.0 * note_hz(note)), 16000.0);
    v.resonance = 1.2;
    v.gain_db = gain_db;
    // Rendered once and used for both outputs, so the amp sample is the same performance as the
    // di.
    const std::vector<float> di = synth_note(note, velocity, v, 1.6, 0.2);
    Sample s;
    s.files.insert_or_assign("di", w.wav(name + "_di", di));
    s.files.insert_or_assign("amp", w.wav(name + "_amp", through_amp(di)));
    return s;
  };

  Articulation main;
  main.id = "pluck";
  main.name = "Pluck";
  main.kind = "sustain";
  Articulation hammer;
  hammer.id = "hammer";
  hammer.name = "Hammer-on";
  hammer.kind = "legato";
  // Must equal the id of the articulation that the legato belongs to, here the pluck's.
  hammer.for_id = "pluck";
  hammer.via = "hammer";
  // Copied while `hammer` still has no zones, so the pull-off takes over only its kind and the
  // link to the pluck. After the loop below the copy would bring the hammer's zones along.
  Articulation pull = hammer;
  pull.id = "pull";
  pull.name = "Pull-off";
  pull.via = "pull";
  for (int s = 0; s < 6; ++s) {
    const int open = opens[s];
    for (const int fret : {0, 7}) {
      const int note = open + fret;
      Zone z;
      z.root = static_cast<std::uint8_t>(note);
      // The open sample serves frets 0 to 3 and the fret 7 sample frets 4 to 20: on the lowest
      // string 40..43 and 44..60. Neighbouring strings share keys, so the position is what tells
      // their zones apart.
      z.keys = sampled::NotePair{static_cast<std::uint8_t>(fret == 0 ? open : open + 4),
                                 static_cast<std::uint8_t>(fret == 0 ? open + 3 : open + 20)};
      z.position = sampled::Position{static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(fret)};
      const std::string base = "pluck_s" + std::to_string(s) + "_f" + std::to_string(fret);
      Layer soft = layer(1, 80), loud = layer(81, 127);
      soft.rr.push_back(pluck(base + "_soft_a", note, 64, 1.0, 700, -12));
      // The second take of each pair has a lower cutoff, 50 ms less decay and half a decibel less
      // level, so a repeated note is not the same sample twice.
      soft.rr.push_back(pluck(base + "_soft_b", note, 64, 0.8, 650, -12.5));
      loud.rr.push_back(pluck(base + "_loud_a", note, 120, 2.2, 900, -6));
      loud.rr.push_back(pluck(base + "_loud_b", note, 120, 1.8, 850, -6.5));
      z.layers = {std::move(soft), std::move(loud)};
      main.zones.push_back(std::move(z));
    }
    // Legato from the open string to fret 2 and back: softer, no pick in the attack.
    const struct {
      // The zones are added through these pointers, so `hammer` and `pull` may be moved into the
      // manifest only after the loop.
      Articulation* art;
      int from, to;
      const char* tag;
    } moves[] = {{&hammer, open, open + 2, "hammer"}, {&pull, open + 2, open, "pull"}};
    for (const auto& mv : moves) {
      Zone z;
      // The root is the note arrived at and `from` the note left: on the lowest string the
      // hammer-on goes from 40 to 42 at fret 2, and the pull-off from 42 to 40 at fret 0.
      z.root = static_cast<std::uint8_t>(mv.to);
      z.from = static_cast<std::uint8_t>(mv.from);
      z.position = sampled::Position{static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(mv.to - open)};
      Layer l = layer(1, 127);
      l.rr.push_back(pluck(std::string(mv.tag) + "_s" + std::to_string(s), mv.to, 90, 0.9, 600, -10));
      z.layers.push_back(std::move(l));
      mv.art->zones.push_back(std::move(z));
    }
  }

  // Noises: a low, soft release thump and a high string squeak on position shifts.
  auto noise = [&](const char* id, const char* on, double centre, double q, double length, double level,
                   std::uint64_t seed) {
    Articulation a;
    a.id = id;
    // Comparing with a std::string compares the text; two plain character pointers would compare
    // addresses.
    a.kind = on == std::string("release") ? "release" : "noise";
    a.on = std::string(on);
    Zone z;
    z.root = 52;
    z.keys = sampled::NotePair{0, 127};
    Layer l = layer(1, 127);
    for (std::uint64_t k = 0; k < 2; ++k) {
      // The two round robins differ in seed and pitch: the release is centred on 400 and 460 Hz,
      // the shift on 3000 and 3450 Hz.
      const std::vector<float> x = noise_burst(seed + k, centre * (1.0 + 0.15 * static_cast<double>(k)), q, length, level);
      Sample smp;
      const std::string name = std::string(id) + "_" + std::to_string(k);
      smp.files.insert_or_assign("di", w.wav(name + "_di", x));
      smp.files.insert_or_assign("amp", w.wav(name + "_amp", through_amp(x)));
      l.rr.push_back(std::move(smp));
    }
    z.layers.push_back(std::move(l));
    a.zones.push_back(std::move(z));
    return a;
  };
  m.articulations.push_back(std::move(main));
  m.articulations.push_back(std::move(hammer));
  m.articulations.push_back(std::move(pull));
  // The first argument names the articulation and its files; the second is the trigger and also
  // decides the kind, so "shift" below becomes a "noise".
  m.articulations.push_back(noise("release", "release", 400.0, 0.9, 0.12, 0.5, 0x6b657368));
  m.articulations.push_back(noise("shift", "shift", 3000.0, 2.0, 0.08, 0.35, 0x73686966));
  w.manifest(m);
  return w.ok;
}

}  // namespace
}  // namespace brovane::kesh_demo

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--out") {
    std::fprintf(stderr, "usage: kesh-demo --out FOLDER\n");
    return 2;
  }
  const std::filesystem::path out = argv[2];
  const bool keys = brovane::kesh_demo::render_keys(out);
  // Both renders run before the results are combined, so a failure in the first does not skip the
  // second.
  const bool pluck = brovane::kesh_demo::render_pluck(out);
  return keys && pluck ? 0 : 1;
}
