/*
 * Plays a short fixed phrase for a sound category through a fresh synth and measures its loudness,
 * so that an output level can be fitted to a target. The phrase's note list is cut into small
 * blocks of MIDI events, the synth renders them into stereo buffers, and the fit repeats that
 * render with a new level for each measurement.
 */
#include "engine/devices/glorn/glorn_phrase.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/devices/dynamics/limiter/integrated_loudness.hpp"
#include "engine/devices/dynamics/limiter/level_fit.hpp"
#include "engine/devices/glorn/glorn_synth.hpp"

namespace brovane {
namespace {

constexpr std::size_t kGlornPhraseBlock = 64;
constexpr std::uint8_t kGlornPhraseVelocity = 100;

std::size_t glorn_phrase_frames(double seconds) { return static_cast<std::size_t>(seconds * kGlornPhraseRate); }

}  // namespace

GlornPhrase glorn_phrase(std::string_view category) {
  GlornPhrase p;
  if (category == "arp" || category == "sequence") {
    // These categories hold their keys for four seconds, a chord for arp and one note for
    // sequence, leaving half a second after release.
    const std::vector<std::uint8_t> held = category == "arp" ? std::vector<std::uint8_t>{60, 63, 67}
                                                               : std::vector<std::uint8_t>{48};
    for (std::uint8_t n : held) p.notes.push_back({0, n, true});
    p.last_off = glorn_phrase_frames(4.0);
    for (std::uint8_t n : held) p.notes.push_back({p.last_off, n, false});
    p.frames = glorn_phrase_frames(4.5);
    return p;
  }
  const std::uint8_t root = category == "bass" ? 36 : category == "perc" ? 48 : 60;
  const std::uint8_t fifth = static_cast<std::uint8_t>(root + 7);
  p.last_off = glorn_phrase_frames(1.5);
  // The fifth joins halfway through the root, so the phrase has both a single note and an overlap;
  // both are released together.
  p.notes = {{0, root, true}, {glorn_phrase_frames(0.75), fifth, true}, {p.last_off, root, false},
             {p.last_off, fifth, false}};
  p.frames = glorn_phrase_frames(3.0);
  return p;
}

GlornPhraseRender render_glorn_phrase(const ParamMap& params, std::string_view category, std::size_t tail) {
  const GlornPhrase phrase = glorn_phrase(category);
  auto synth = std::make_unique<GlornSynth>();
  glorn_set_sample_rate(*synth, kGlornPhraseRate);
  glorn_set_params(*synth, params);

  GlornPhraseRender out;
  out.left.assign(phrase.frames, 0.0f);
  out.right.assign(phrase.frames, 0.0f);
  std::vector<float> scratch_l(kGlornPhraseBlock), scratch_r(kGlornPhraseBlock);
  std::vector<MidiEvent> events;
  // A tail can carry the render past the phrase. Those extra frames go to the scratch buffers, so
  // the returned audio keeps the phrase's length.
  const std::size_t end = std::max(phrase.frames, phrase.last_off + tail);
  for (std::size_t pos = 0; pos < end; pos += kGlornPhraseBlock) {
    const std::size_t n = std::min(kGlornPhraseBlock, end - pos);
    events.clear();
    for (const GlornPhraseNote& k : phrase.notes) {
      // The range is half-open, so a note on a block boundary lands only in the later block, at
      // offset 0.
      if (k.at < pos || k.at >= pos + n) continue;
      events.push_back({static_cast<std::uint32_t>(k.at - pos), static_cast<std::uint8_t>(k.on ? 0x90 : 0x80), k.note,
                        k.on ? kGlornPhraseVelocity : std::uint8_t{0}, 3});
    }
    ProcessContext context;
    context.events = events;
    context.tempo_bpm = kGlornPhraseTempo;
    context.sample_rate = kGlornPhraseRate;
    context.playing = false;
    const bool inside = pos < phrase.frames;
    float* l = inside ? out.left.data() + pos : scratch_l.data();
    float* r = inside ? out.right.data() + pos : scratch_r.data();
    // Shortens the last block inside the phrase so it cannot write past the output vectors.
    const std::size_t m = inside ? std::min(n, phrase.frames - pos) : n;
    glorn_process(*synth, std::span<float>(l, m), std::span<float>(r, m), context);
    if (inside) {
      out.steps.push_back(synth->meter.tap->level(5));
      out.pitches.push_back(synth->meter.tap->level(9));
    }
    if (tail > 0 && !out.fell_asleep && pos + m > phrase.last_off && synth->meter.tap->level(14) > 0.5f) {
      out.fell_asleep = true;
      // Counted to the end of the block, so it is only as fine as the block size: a release at
      // 1000 and a block ending at 1088 give 88.
      out.asleep_after = pos + m - phrase.last_off;
    }
    // Falling asleep early must not cut the phrase short, so the loop also waits for the output to
    // be filled.
    if (out.fell_asleep && pos + m >= phrase.frames) break;
  }
  return out;
}

}  // namespace brovane

namespace brovane {

double glorn_phrase_lufs(const GlornPhraseRender& render) {
  return integrated_loudness(render.left, render.right, kGlornPhraseRate);
}

GlornLevelFit fit_glorn_level(const ParamMap& params, std::string_view category, double start_db) {
  ParamMap trial = params;
  const LevelFitResult fit = fit_output_level(
      [&](double level_db) {
        // Only the copy is changed, and each trial renders with a new synth, so no sound carries
        // over from one level to the next.
        trial.insert_or_assign("level_db", level_db);
        return LevelMeasure{glorn_phrase_lufs(render_glorn_phrase(trial, category)), 0.0};
      },
      LevelGoal{kGlornPhraseLufs, -36.0, 12.0, std::nullopt, 0.1}, start_db);
  return GlornLevelFit{fit.level_db, fit.measure.lufs, fit.within};
}

}  // namespace brovane
