// Tamrisk's theory and voicing on the audio thread's path: voicing a six-tone chord
// against the previous voicing, and reading a numeral in a key.
#include <benchmark/benchmark.h>

#include "engine/devices/tamrisk/theory/numerals.hpp"
#include "engine/devices/tamrisk/voicing/voice_chord.hpp"

namespace {

using namespace brovane::tamrisk;

// A ii-V-I-vi turn of six-tone chords, each led from the one before.
void BM_TamriskVoiceSixToneLed(benchmark::State& state) {
  const char* symbols[] = {"Dm11", "G13", "Cmaj9#11", "A13b9"};
  ChordTones chords[4];
  for (int i = 0; i < 4; ++i) chords[i] = chord_tones(parse_chord_symbol(symbols[i]).value());
  VoicingSettings settings = read_voicing_settings({{"voices", 6}}, producer_style("neo"));
  Voicing previous = voice_chord(chords[3], settings, Voicing{});
  int i = 0;
  for (auto _ : state) {
    previous = voice_chord(chords[i], settings, previous);
    benchmark::DoNotOptimize(previous);
    i = (i + 1) & 3;
  }
}
BENCHMARK(BM_TamriskVoiceSixToneLed);

void BM_TamriskParseNumeral(benchmark::State& state) {
  const brovane::tamrisk::Key key = parse_key("A minor").value();
  const char* numerals[] = {"bVIImaj9", "iiø7", "V7/VII", "i9"};
  int i = 0;
  for (auto _ : state) {
    auto chord = parse_chord_text(numerals[i], key);
    benchmark::DoNotOptimize(chord);
    i = (i + 1) & 3;
  }
}
BENCHMARK(BM_TamriskParseNumeral);

}  // namespace
