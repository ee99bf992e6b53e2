// The demo instruments the build renders: each loads cleanly, every zone sounds at its
// root, and layers, round robins and outputs differ as their manifests say.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/devices/sampled/library/library.hpp"
#include "engine/devices/sampled/load/loaded_instrument.hpp"
#include "engine/devices/sampled/manifest/checks.hpp"
#include "tests/support/test_file.hpp"

namespace brovane::sampled::demo_instruments_test {

namespace fs = std::filesystem;

const fs::path& demo_dir() {
  // Resolved on the first call and kept, so later calls return the same path.
  static const fs::path dir = brovane_test_file(BROVANE_KESH_DEMO_DIR);
  return dir;
}

// Both parts are held by value; the tests keep references into the instrument, so their Demo has
// to stay alive as long as those are used.
struct Demo {
  InstrumentEntry entry;
  LoadedInstrument instrument;
};

// Takes the whole route from name to audio: find the folder, read and check the manifest, build at
// 48 kHz. It returns a value, which rules out the ASSERT macros, so an unknown name records a
// failure and gives an empty Demo.
Demo load_demo(const std::string& name) {
  const std::optional<InstrumentEntry> e = find_instrument(demo_dir(), name);
  EXPECT_TRUE(e) << name;
  if (!e) return {};
  const auto m = read_instrument_manifest(e->folder);
  EXPECT_TRUE(m) << m.message();
  EXPECT_EQ(check_instrument_manifest(m.value()), std::vector<std::string>{});
  LoadProgress progress{0.0f};
  Demo d{*e, build_loaded_instrument(e->folder, m.value(), 1, 48000.0, progress)};
  EXPECT_EQ(d.instrument.sample_problems, std::vector<std::string>{});
  // The build has to bring the progress from 0 to exactly 1, not merely close to it.
  EXPECT_EQ(progress.load(), 1.0f);
  return d;
}

// The frequency of the strongest period within a third of an octave of `hz`, measured by
// normalised autocorrelation over 0.15 s from `from_s`; 0 when it lies on the search edge.
double measured_hz(const PcmBuffer& b, double hz, double from_s) {
  const double rate = b.sample_rate;
  const auto begin = static_cast<std::size_t>(from_s * rate);
  const auto n = static_cast<std::size_t>(0.15 * rate);
  // The factor 1.26 is about the cube root of 2, a third of an octave. For 440 Hz at 48 kHz the
  // period is 109.09 samples, so lags 86 to 138 are searched.
  const auto lo = static_cast<std::size_t>(rate / hz / 1.26), hi = static_cast<std::size_t>(rate / hz * 1.26) + 1;
  // The furthest sample read is begin + n + hi, at the last i and the largest lag. A buffer too
  // short for that gives 0 instead of a reading.
  if (begin + n + hi + 1 > b.frames) return 0.0;
  std::vector<double> r(hi + 2, 0.0);
  for (std::size_t lag = lo - 1; lag <= hi + 1; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = begin; i < begin + n; ++i) {
      const double x = b.value(0, i), y = b.value(0, i + lag);
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    // Dividing by the energy of both stretches keeps a decaying note from favouring short lags.
    // The small constant makes silence read 0 instead of dividing by zero.
    r[lag] = xy / std::sqrt(xx * yy + 1e-30);
  }
  std::size_t best = lo;
  for (std::size_t lag = lo; lag <= hi; ++lag) {
    // A tie keeps the shorter lag. In silence nothing beats the first one, so best stays at lo and
    // the edge check below returns 0.
    if (r[lag] > r[best]) best = lag;
  }
  if (best == lo || best == hi) return 0.0;
  // A parabola through the peak and its neighbours places the period between whole lags. With a =
  // 0.90, m = 1.00 and c = 0.94 the shift is 0.125 towards c. Without it, one lag near 109 is a
  // step of about 16 cents, far coarser than the 3 cents the tests allow.
  const double a = r[best - 1], c = r[best + 1], m = r[best];
  const double shift = 0.5 * (a - c) / (a - 2 * m + c);
  return rate / (static_cast<double>(best) + shift);
}

// A semitone is 100 cents. A measured 0 becomes minus infinity, so a failed pitch reading also
// fails the comparisons that use it.
double cents(double got, double want) { return 1200.0 * std::log2(got / want); }

// High-frequency share of a stretch: RMS of the first difference over RMS.
double brightness(const PcmBuffer& b, double from_s, double length_s) {
  const auto begin = static_cast<std::size_t>(from_s * b.sample_rate);
  const auto end = std::min(b.frames, begin + static_cast<std::size_t>(length_s * b.sample_rate));
  double d = 0, e = 0;
  // Starts one sample in, because each difference needs the sample before it.
  for (std::size_t i = begin + 1; i < end; ++i) {
    const double x = b.value(0, i), dx = x - b.value(0, i - 1);
    d += dx * dx;
    e += x * x;
  }
  // The level cancels out, so loud and quiet samples can be compared. A pure tone gives 2 sin(pi f
  // / rate): about 0.13 for 1 kHz at 48 kHz.
  return std::sqrt(d / (e + 1e-30));
}

double rms(const PcmBuffer& b, double from_s, double length_s) {
  const auto begin = static_cast<std::size_t>(from_s * b.sample_rate);
  const auto end = std::min(b.frames, begin + static_cast<std::size_t>(length_s * b.sample_rate));
  double e = 0;
  for (std::size_t i = begin; i < end; ++i) e += b.value(0, i) * b.value(0, i);
  // The lower limit of 1 lets an empty stretch read 0 instead of dividing zero by zero.
  return std::sqrt(e / static_cast<double>(std::max<std::size_t>(end - begin, 1)));
}

// Normalised correlation of two buffers over a stretch.
double correlation(const PcmBuffer& x, const PcmBuffer& y, double from_s, double length_s) {
  // The stretch is placed by x's rate alone, so both buffers need the same rate for their samples
  // to line up.
  const auto begin = static_cast<std::size_t>(from_s * x.sample_rate);
  const auto end = std::min({x.frames, y.frames, begin + static_cast<std::size_t>(length_s * x.sample_rate)});
  double xy = 0, xx = 0, yy = 0;
  for (std::size_t i = begin; i < end; ++i) {
    xy += x.value(0, i) * y.value(0, i);
    xx += x.value(0, i) * x.value(0, i);
    yy += y.value(0, i) * y.value(0, i);
  }
  // The result does not depend on either level: a scaled copy gives 1, an inverted one -1, and
  // silence 0.
  return xy / std::sqrt(xx * yy + 1e-30);
}

// Note 69 is 440 Hz, and note 36, the lowest root of the keys, comes to about 65.4 Hz.
double note_hz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

TEST(DemoInstruments, KeysHoldTheirZonesAtPitchWithTwoDistinctLayers) {
  const Demo d = load_demo("Demo Keys");
  const LoadedInstrument& li = d.instrument;
  EXPECT_EQ(d.entry.profile, "generic");
  EXPECT_EQ(li.string_count, 0u);
  ASSERT_EQ(li.articulations.size(), 1u);
  const auto& zones = li.articulations[0].zones;
  ASSERT_EQ(zones.size(), 9u);  // C2 .. C6 every 6 semitones
  for (std::size_t k = 0; k < zones.size(); ++k) {
    const LoadedZone& z = zones[k];
    SCOPED_TRACE(int(z.root));
    // Nine zones run from note 36 to 36 + 6 * 8 = 84.
    EXPECT_EQ(z.root, 36 + 6 * k);
    ASSERT_EQ(z.layers.size(), 2u);
    const LoadedSample& soft = z.layers[0].samples.at(0);
    const LoadedSample& loud = z.layers[1].samples.at(0);
    for (const LoadedSample* s : {&soft, &loud}) {
      EXPECT_NEAR(cents(measured_hz(*s->audio[0], note_hz(z.root), 1.3), note_hz(z.root)), 0.0, 3.0);
      EXPECT_TRUE(s->looped);
      // The loop holds a whole number of the note's cycles at the engine rate too.
      const double cycles = (s->loop_end - s->loop_start) * note_hz(z.root) / 48000.0;
      // A part of a cycle left over would break the wave at every wrap. For note 36, a loop of
      // 48000 frames would hold 65.41 cycles and fail.
      EXPECT_NEAR(cycles, std::round(cycles), 0.01);
      EXPECT_EQ(s->pitch, 1.0);
    }
    // Brightness ignores level, so a loud layer that was only a scaled soft one fails here; the
    // next line checks the level itself, where 1.4 is about 3 dB.
    EXPECT_GT(brightness(*loud.audio[0], 1.3, 0.5), 1.3 * brightness(*soft.audio[0], 1.3, 0.5));
    EXPECT_GT(rms(*loud.audio[0], 1.3, 0.5), 1.4 * rms(*soft.audio[0], 1.3, 0.5));
  }
  // Every note of the range lands in a zone of its own keys.
  for (int note = 21; note <= 108; ++note) {
    const auto holds = [&](const LoadedZone& z) { return z.lo <= note && note <= z.hi; };
    // Exactly one zone: none would leave the key silent, and two would make the choice ambiguous.
    EXPECT_EQ(std::count_if(zones.begin(), zones.end(), holds), 1) << note;
  }
}

TEST(DemoInstruments, PluckIsFrettedWithLayersRoundRobinsOutputsNoisesAndLegato) {
  const Demo d = load_demo("Demo Pluck");
  const LoadedInstrument& li = d.instrument;
  EXPECT_EQ(li.string_count, 6u);
  EXPECT_EQ(li.frets, 20);
  EXPECT_EQ(li.output_count, 2u);
  EXPECT_EQ(d.entry.strings.size(), 6u);
  EXPECT_EQ(d.entry.articulations, std::vector<std::string>{"pluck"});
  // Articulation 0 is the plucked one, and the link lists below are read at the same index 0 to
  // find what belongs to it.
  const auto& main = li.articulations.at(0);
  ASSERT_EQ(main.zones.size(), 12u);
  for (const LoadedZone& z : main.zones) {
    SCOPED_TRACE(int(z.root));
    // A zone's place on the neck and its pitch have to agree: fret 5 on a string tuned to 40 has
    // to have root 45.
    EXPECT_EQ(li.string_notes[z.string] + z.fret, z.root);
    ASSERT_EQ(z.layers.size(), 2u);
    for (const LoadedLayer& l : z.layers) {
      ASSERT_EQ(l.samples.size(), 2u);
      for (const LoadedSample& s : l.samples) {
        // Index 0 and 1 are the two outputs; both have to be present before the checks below read
        // through them.
        ASSERT_TRUE(s.audio[0] && s.audio[1]);
        EXPECT_NEAR(cents(measured_hz(*s.audio[0], note_hz(z.root), 0.05), note_hz(z.root)), 0.0, 3.0);
      }
      const PcmBuffer& a = *l.samples[0].audio[0];
      const PcmBuffer& b = *l.samples[1].audio[0];
      EXPECT_GT(brightness(a, 0.02, 0.3), 1.05 * brightness(b, 0.02, 0.3));  // the second round robin is darker
      // The amp's output is its own signal, and it sustains longer: the amp compresses.
      const PcmBuffer& amp = *l.samples[0].audio[1];
      // A louder or quieter copy of the first output would correlate at 1, so staying under 0.9
      // shows a different wave shape.
      EXPECT_LT(correlation(amp, a, 0.02, 0.3), 0.9);
      // Each side is late level over early level, so the outputs' gains cancel. If the first
      // output keeps 0.2 of its level, the amp has to keep more than 0.24.
      EXPECT_GT(rms(amp, 0.6, 0.3) / rms(amp, 0.02, 0.3), 1.2 * rms(a, 0.6, 0.3) / rms(a, 0.02, 0.3));
    }
    // Both layers are compared on their first round robin and first output, so that only the layer
    // differs.
    EXPECT_GT(brightness(*z.layers[1].samples[0].audio[0], 0.02, 0.3),
              1.3 * brightness(*z.layers[0].samples[0].audio[0], 0.02, 0.3));
  }
  const std::vector<std::size_t> legato = li.legato_links[0];
  ASSERT_EQ(legato.size(), 2u);
  EXPECT_EQ(li.articulations[legato[0]].via, LegatoVia::hammer);
  EXPECT_EQ(li.articulations[legato[1]].via, LegatoVia::pull);
  for (const std::size_t j : legato) {
    for (const LoadedZone& z : li.articulations[j].zones) {
      // A legato zone has to name the note it comes from; the interval below means nothing without
      // one.
      ASSERT_NE(z.from, kNoFromNote);
      // Converted to int before subtracting, so a downward step is a plain negative number. The
      // size of two semitones is checked for both articulations, not the direction.
      EXPECT_EQ(std::abs(int(z.root) - int(z.from)), 2);
      EXPECT_NEAR(cents(measured_hz(*z.layers[0].samples[0].audio[0], note_hz(z.root), 0.05), note_hz(z.root)), 0.0,
                  3.0);
    }
  }
  ASSERT_EQ(li.release_links[0].size(), 1u);
  ASSERT_EQ(li.noise_links[0].size(), 1u);
  const LoadedArticulation& release = li.articulations[li.release_links[0][0]];
  const LoadedArticulation& shift = li.articulations[li.noise_links[0][0]];
  EXPECT_EQ(release.on, TriggerOn::release);
  EXPECT_EQ(shift.on, TriggerOn::shift);
  for (const LoadedArticulation* a : {&release, &shift}) {
    const auto& rr = a->zones.at(0).layers.at(0).samples;
    ASSERT_EQ(rr.size(), 2u);
    // The limit is 9600 frames at the engine rate.
    EXPECT_LT(rr[0].end_frame, 0.2 * 48000.0);  // short
    // A floor of about -46 dBFS over the first 50 ms, so a silent file cannot pass as a short
    // noise.
    EXPECT_GT(rms(*rr[0].audio[0], 0.0, 0.05), 0.005);
    // Two identical copies would satisfy the other checks on this pair, so the samples themselves
    // are compared.
    EXPECT_NE(rr[0].audio[0]->samples, rr[1].audio[0]->samples);
  }
  // The ratio does not depend on how loud either noise is: the shift has to differ from the
  // release in its spectrum.
  EXPECT_GT(brightness(*shift.zones[0].layers[0].samples[0].audio[0], 0.0, 0.05),
            2.0 * brightness(*release.zones[0].layers[0].samples[0].audio[0], 0.0, 0.05));
}

}  // namespace brovane::sampled::demo_instruments_test
