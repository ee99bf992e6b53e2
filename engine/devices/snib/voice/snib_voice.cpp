// The slicer's key maps, note handling and voice rendering.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/devices/snib/snib_engine.hpp"
#include "engine/devices/snib/voice/snib_read_kernels.hpp"
#include "engine/dsp/tap.hpp"

namespace brovane::snib {
namespace {

// The most frames stepped before their reads are mixed, and the size of the stack arrays that hold
// them. A full chunk of 4096 frames takes 16 runs.
constexpr std::size_t kReadRun = 256;

// One frame's read added into the mix: the rare reads kept out of the voice loop.
[[gnu::noinline]] float snib_mix_read(const PcmBuffer& rec, const SnibVoice& v, float level, float* ml, float* mr,
                                      float peak) {
  const float left = pcm_read_cubic(rec, 0, v.position);
  const float right = rec.channels >= 2 ? pcm_read_cubic(rec, 1, v.position) : left;
  *ml += level * left * v.pan_left;
  *mr += level * right * v.pan_right;
  return std::max(peak, level * std::max(std::fabs(left), std::fabs(right)));
}

// The device switch and the slice's own flag cancel out: with both on, the slice plays forwards.
bool snib_reversed(const SnibEngine& e, std::size_t slice) {
  return snib_switch(e.params[kReverse]) != e.slices[slice].reverse;
}

// Recording frames advanced per output frame. A 44100 Hz recording played 12 semitones up at 48000
// Hz gives 2 x 44100 / 48000 = 1.8375. Without a recording the two rates count as equal.
double snib_step_for(const SnibEngine& e, float semitones) {
  const double rec = e.recording ? e.recording->buffer.sample_rate : e.sample_rate;
  return std::exp2(static_cast<double>(semitones) / 12.0) * rec / e.sample_rate;
}

// Output frames between retriggers; 0 without stutter.
double snib_stutter_period(const SnibEngine& e, double tempo) {
  constexpr double kBeats[5] = {0.5, 0.25, 0.125, 1.0 / 3.0, 1.0 / 6.0};
  const std::size_t s = snib_choice(e.params[kStutter]);
  if (s == 0) return 0.0;
  // Choices above 5 use the last entry. Choice 2 at tempo 120 and 48000 Hz gives 0.25 x 60 / 120 x
  // 48000 = 6000 frames.
  return kBeats[std::min<std::size_t>(s, 5) - 1] * 60.0 / tempo * e.sample_rate;
}

// In mono a playing voice that is not fading out is taken over in place and the function returns
// early. Otherwise, in either mode, a voice is picked and fully set up: an idle one first, then
// the oldest releasing one, then the oldest playing one.
void snib_note_on(SnibEngine& e, std::uint8_t note, std::uint8_t velocity, double tempo) {
  const SnibKeyTarget target = map_snib_key(e, note);
  if (target.kind == KeyKind::none) return;
  // In keymap 0 a pad hit also chooses the slice that the melodic keys play from then on.
  if (snib_choice(e.params[kKeymap]) == 0 && target.kind == KeyKind::pad) e.selected_slice = target.slice;
  const PlaySlice& slice = e.slices[target.slice];
   const float v = static_cast<float>(e.params[kVelocity]);
  // With full velocity sensitivity, velocity 64 gives (64 / 127)^1.5, about 0.36; with sensitivity
  // 0 each note gets 1.
  const float amplitude = (1.0f - v) + v * std::pow(static_cast<float>(velocity) / 127.0f, 1.5f);
  const double step = snib_step_for(e, target.semitones);
  const double period = snib_stutter_period(e, tempo);
  const std::uint64_t age = ++e.note_counter;
  // The end is exclusive, so a reversed slice starts one frame before it.
  const double start = snib_reversed(e, target.slice) ? slice.end - 1.0 : slice.start;
  const bool gliding = e.params[kGlideMs] > 0.5;
  if (snib_switch(e.params[kMono])) {
    // The bound keeps the write inside the array; a note past the 16th still sounds but is not
    // remembered for falling back to.
    if (e.held_count < kVoices) e.held_notes[e.held_count++] = note;
    for (SnibVoice& voice : e.voices) {
      // A voice already fading is about to go idle, so a note moved onto it would be cut off
      // within milliseconds.
      if (voice.state != VoiceState::playing || !(voice.fade >= 1.0f)) continue;
      voice.note = note;
      voice.target_step = step;
      if (!gliding) voice.step = step;
      voice.held = true;
      voice.amplitude = amplitude;
      voice.age = age;
      // A melodic key on the same slice keeps the play position and changes only pitch and level;
      // a pad, or another slice, starts from the beginning. The envelope carries on in both cases.
      if (voice.slice != target.slice || target.kind == KeyKind::pad) {
        voice.slice = target.slice;
        voice.position = start;
        voice.stutter_countdown = period;
      }
      e.tap->set_level(kTapNoteSlice, static_cast<float>(target.slice));
      return;
    }
  } else {
    for (SnibVoice& voice : e.voices) {
      // Any value below 1 makes the renderer fade the voice out, in about 4 ms. Taking the minimum
      // keeps a fade already under way from jumping back up.
      if (voice.state != VoiceState::idle && voice.note == note) voice.fade = std::min(voice.fade, 0.999f);
    }
  }
  SnibVoice* chosen = nullptr;
  for (SnibVoice& voice : e.voices) {
    if (voice.state == VoiceState::idle) {
      chosen = &voice;
      break;
    }
  }
  auto oldest = [&](VoiceState state) {
    SnibVoice* best = nullptr;
    for (SnibVoice& voice : e.voices) {
      if (voice.state == state && (best == nullptr || voice.age < best->age)) best = &voice;
    }
    return best;
  };
  if (chosen == nullptr) chosen = oldest(VoiceState::releasing);
  // With no idle voice, each one is releasing or playing, so one of the two searches finds a voice
  // and the pointer is set from here on.
  if (chosen == nullptr) chosen = oldest(VoiceState::playing);
  double initial = step;
  if (gliding) {
    // The glide starts from the newest voice's present step, even one still gliding itself. It is
    // read before the chosen voice is overwritten, because the two may be the same.
    const SnibVoice* newest = nullptr;
    for (const SnibVoice& voice : e.voices) {
      if (voice.state != VoiceState::idle && (newest == nullptr || voice.age > newest->age)) newest = &voice;
    }
    if (newest != nullptr) initial = newest->step;
  }
  // Even notes go left and odd ones right, by 0.3 to 1.0 of the width. At width 1, note 62 has 62
  // % 7 = 6, so its pan is -1 and the gains are sqrt 2 and 0. At width 0 both gains are 1.
  const double w = (note % 2 == 0 ? -1.0 : 1.0) * e.params[kWidth];
  const double pan = std::clamp((static_cast<double>(note % 7) / 6.0 * 0.7 + 0.3) * w, -1.0, 1.0);
  const double theta = (pan + 1.0) * std::numbers::pi / 4.0;
  SnibVoice& voice = *chosen;
  voice.slice = target.slice;
  voice.position = start;
  voice.step = initial;
  voice.target_step = step;
  voice.pan_left = static_cast<float>(std::numbers::sqrt2 * std::cos(theta));
  voice.pan_right = static_cast<float>(std::numbers::sqrt2 * std::sin(theta));
  voice.age = age;
  voice.stutter_countdown = period;
  voice.envelope = 0.0f;
  voice.amplitude = amplitude;
  voice.fade = 1.0f;
  voice.note = note;
  voice.state = VoiceState::playing;
  voice.held = true;
  e.tap->set_level(kTapNoteSlice, static_cast<float>(target.slice));
}

// In mono, letting go of a key while others are down moves the voice back to the latest of them
// instead of releasing it. In the other cases the voices playing this note are let go.
void snib_note_off(SnibEngine& e, std::uint8_t note) {
  if (snib_switch(e.params[kMono]) && e.held_count > 0) {
    auto* end = e.held_notes.data() + e.held_count;
    auto* found = std::find(e.held_notes.data(), end, note);
    if (found != end) {
      // Closing the gap keeps the order of pressing, so the last entry remains the most recent
      // key.
      std::copy(found + 1, end, found);
      --e.held_count;
    }
    if (e.held_count > 0) {
      const std::uint8_t back = e.held_notes[e.held_count - 1];
      for (SnibVoice& voice : e.voices) {
        // Only a voice sounding the released note moves; letting go of an older key underneath
        // changes nothing audible.
        if (voice.state != VoiceState::playing || !voice.held || voice.note != note) continue;
        const SnibKeyTarget target = map_snib_key(e, back);
        if (target.kind != KeyKind::none) {
          voice.note = back;
          voice.target_step = snib_step_for(e, target.semitones);
          if (!(e.params[kGlideMs] > 0.5)) voice.step = voice.target_step;
          voice.slice = target.slice;
        }
        break;
      }
      return;
    }
  }
  const bool oneshot = snib_choice(e.params[kPlay]) == 1;
  for (SnibVoice& voice : e.voices) {
    if (voice.state != VoiceState::playing || voice.note != note) continue;
    voice.held = false;
    // A one-shot voice stays in the playing state and runs to the slice's end, but with held
    // cleared it no longer stutters.
    if (!oneshot) voice.state = VoiceState::releasing;
  }
}

}  // namespace

// Gives kind none when there is no recording, no slice, or a pad key without a slice; callers must
// test the kind before using the slice.
SnibKeyTarget map_snib_key(const SnibEngine& e, std::uint8_t note) {
  SnibKeyTarget t;
  if (!e.recording || e.slice_count == 0) return t;
  const std::size_t keymap = snib_choice(e.params[kKeymap]);
  const std::size_t split = std::min<std::size_t>(snib_choice(e.params[kSplit]), 255);
  const bool pad = keymap == 1 || (keymap == 0 && note < split);
  const bool lock = snib_switch(e.params[kPitchLock]);
  float semitones = 0.0f;
  if (pad) {
    // Note 36 is slice 0. The lower bound is tested first because a negative difference would turn
    // into a huge index.
    if (note < 36 || static_cast<std::size_t>(note - 36) >= e.slice_count) return t;
    t.slice = note - 36;
    const auto& p = e.slices[t.slice].pitch;
    // Pulls the slice to the nearest whole note: a pitch of 60.3 gives 60 - 60.3 = -0.3 semitones.
    if (lock && p) semitones = std::round(*p) - *p;
    t.kind = KeyKind::pad;
  } else {
    t.slice = std::min(e.selected_slice, e.slice_count - 1);
    const auto& p = e.slices[t.slice].pitch;
    // The key that plays the slice untransposed. With root 60, note 64 gives +4; with pitch lock
    // and a known pitch, the slice's own pitch takes the root's place.
    const float reference = lock && p ? *p : static_cast<float>(e.params[kRoot]);
    semitones = static_cast<float>(note) - reference;
    t.kind = KeyKind::melodic;
  }
  t.semitones = static_cast<float>(e.params[kTranspose]) + semitones + e.slices[t.slice].tune;
  return t;
}

void snib_handle_event(SnibEngine& e, const MidiEvent& event, double tempo) {
  // Dropping the low four bits makes all MIDI channels act alike. A note-on with velocity 0 counts
  // as a note-off, as MIDI defines it.
  const std::uint8_t kind = event.status & 0xF0;
  if (kind == 0x90 && event.data2 > 0) {
    snib_note_on(e, event.data1, event.data2, tempo);
  } else if (kind == 0x80 || kind == 0x90) {
    snib_note_off(e, event.data1);
  } else if (kind == 0xB0 && (event.data1 == 123 || event.data1 == 120)) {
    for (SnibVoice& voice : e.voices) {
      if (voice.state == VoiceState::idle) continue;
      // Controller 123 lets the voices ring out through their release; 120 cuts them with the
      // short fade.
      if (event.data1 == 123) {
        voice.state = VoiceState::releasing;
        voice.held = false;
      } else {
        voice.fade = std::min(voice.fade, 0.999f);
      }
    }
    // Without this, a later mono note-off could fall back to a key from before the message.
    e.held_count = 0;
  }
}

// Needs a recording attached, since it is dereferenced without a test. Each voice is stepped
// through runs of up to 256 frames: envelope, fade, edges and stutter give a level per frame, and
// the reads are then mixed together at the end of the run.
void snib_render_voices(SnibEngine& e, std::size_t from, std::size_t to, double tempo) {
  const float rate = e.sample_rate;
  const float attack_inc = 1.0f / std::max(static_cast<float>(e.params[kAttackMs] * 0.001 * rate), 1.0f);
  // exp(-6.9) is about 0.001, so the envelope falls by some 60 dB over the release time.
  const float release_factor = std::exp(-6.9f / std::max(static_cast<float>(e.params[kReleaseMs] * 0.001 * rate), 1.0f));
  const double glide_ms = e.params[kGlideMs];
  // The time constant is a quarter of the glide time, which leaves about 2% of the distance,
  // exp(-4), when that time is up.
  const double glide = glide_ms > 0.5 ? std::exp(-1.0 / (glide_ms * 0.001 * rate * 0.25)) : 0.0;
  const float fade_dec = 1.0f / (0.004f * rate);
  // Edge lengths are in output frames: at 48000 Hz, 72 frames in and 192 out. Multiplying by the
  // step turns them into recording frames.
  const double edge_in = 0.0015 * rate;
  const double edge_out = 0.004 * rate;
  const double stutter_fade = 0.004 * rate;
  const double period = snib_stutter_period(e, tempo);
  const bool loop = snib_choice(e.params[kPlay]) == 2;
  const PcmBuffer& rec = e.recording->buffer;
  float* ml = e.mix_left.get();
  float* mr = e.mix_right.get();
  // The eight-frame reads need four frames and indices that fit 32 bits.
  const bool vector_reads = rec.frames >= 4 && rec.frames < (std::size_t{1} << 31) - 4;
  // Raising the count to 3 first keeps the unsigned subtraction from wrapping on a tiny buffer. A
  // first frame below this limit has its three followers in the buffer.
  const std::size_t read_limit = std::max(rec.frames, std::size_t{3}) - 3;
  std::array<std::int32_t, kReadRun> firsts;
  std::array<float, kReadRun> fractions;
  std::array<float, kReadRun> levels;
  for (SnibVoice& slot : e.voices) {
    if (slot.state == VoiceState::idle) continue;
    // A local copy: the mix stores cannot alias it, so it stays in registers.
    SnibVoice v = slot;
    const std::size_t b = e.slice_count == 0 ? 0 : std::min(v.slice, e.slice_count - 1);
    const PlaySlice& s = e.slices[b];
    const bool reversed = snib_switch(e.params[kReverse]) != e.slices[std::min(v.slice, kMaxSlices - 1)].reverse;
    const double restart = reversed ? s.end - 1.0 : s.start;
    float peak = 0.0f;
    // Runs of frames: the positions and levels stepped frame by frame, then the reads
    // clear of the buffer's ends and of block boundaries eight at a time. A frame that
    // adds nothing reads frame 0 at level 0 (the mix is never -0, so it stays as it was).
    std::size_t i = from;
    bool ended = false;
    while (i < to && !ended) {
      const std::size_t run_from = i;
      const std::size_t run_to = std::min(to, i + kReadRun);
      std::size_t count = 0;
      // pcm_read_cubic's first frame and fraction for the eight-frame reads, or the read
      // itself through it (near the buffer's ends and across block boundaries).
      auto place = [&](float level) __attribute__((always_inline)) {
        // Doubles from 2^52 up are whole numbers, so the addition rounds and the low bits hold the
        // result. Position 10.3 gives 2^52 + 10, hence first frame 9 and fraction 0.3. Position
        // 0.3 would need frame -1, which wraps to a huge unsigned value and fails the limit test
        // below.
        const double biased = v.position + (0x1p52 - 0.5);
        const std::uint64_t first = std::bit_cast<std::uint64_t>(biased) - (std::bit_cast<std::uint64_t>(0x1p52) + 1);
        if (vector_reads && first < read_limit && first % kPcmBlock <= kPcmBlock - 4) {
          firsts[count] = static_cast<std::int32_t>(first);
          fractions[count] = static_cast<float>(v.position - (biased - 0x1p52));
          levels[count] = level;
          return;
        }
        firsts[count] = 0;
        fractions[count] = 0.0f;
        levels[count] = 0.0f;
        // This frame goes into the mix at once; the zero level above keeps the run's later pass
        // from adding it twice.
        peak = snib_mix_read(rec, v, level, ml + i, mr + i, peak);
      };
      for (; i < run_to; ++i, ++count) {
        // Held at full level clear of the slice's edges, at a steady step and without
        // stutter, a frame only moves the position (the envelope and step stay as they are)
        // until the end edge comes near.
        if (v.state == VoiceState::playing && v.envelope >= 1.0f && v.fade >= 1.0f && !(period > 0.0 && v.held) &&
            v.step == v.target_step && v.step > 0.0 &&
            (reversed ? restart - v.position : v.position - s.start) > edge_in * v.step) {
          const float level = v.envelope * 1.0f * v.amplitude * s.gain * std::min(v.fade, 1.0f);
          const double clear = edge_out * v.step;
          const double advance = reversed ? -v.step : v.step;
          for (; i < run_to; ++i, ++count) {
            // Written as a negated test so that a NaN distance also leaves the fast loop.
            if (!((reversed ? v.position - s.start : s.end - v.position) > clear)) break;
            place(level);
            v.position += advance;
          }
          // If the loop stopped at the edge instead, frame i has not been placed yet, and the code
          // below handles it.
          if (i == run_to) break;
        }
        if (v.state == VoiceState::playing) {
          v.envelope = std::min(v.envelope + attack_inc, 1.0f);
        } else {
          v.envelope *= release_factor;
          // Multiplying alone would take very long to reach zero, so the voice ends here. The
          // break comes before the frame is counted, and the frames already placed are still mixed
          // after the loop.
          if (v.envelope < 0.0001f) {
            v.state = VoiceState::idle;
            ended = true;
            break;
          }
        }
        if (v.fade < 1.0f) {
          v.fade -= fade_dec;
          if (v.fade <= 0.0f) {
            v.state = VoiceState::idle;
            ended = true;
            break;
          }
        }
        const double in_frames = reversed ? restart - v.position : v.position - s.start;
        const double out_frames = reversed ? v.position - s.start : s.end - v.position;
        float edge_gain = 1.0f;
        // Clear of both edges at a positive step the distances need no division.
        if (!(v.step > 0.0 && in_frames > edge_in * v.step && out_frames > edge_out * v.step)) {
          const double d_in = in_frames / v.step;
          const double d_out = out_frames / v.step;
          // Not above 0 (a NaN from a slice of hostile bounds included) ends the slice.
          if (!(d_out > 0.0)) {
            if (loop && v.held) {
              // The wrap costs one silent frame. Its entry must still be filled, because continue
              // advances count along with i.
              v.position = restart;
              firsts[count] = 0;
              fractions[count] = 0.0f;
              levels[count] = 0.0f;
              continue;
            }
            v.state = VoiceState::idle;
            ended = true;
            break;
          }
          // The nearer edge wins: 36 output frames into a 72-frame fade-in gives a gain of 0.5.
          const double edge = std::min(d_in / edge_in, d_out / edge_out);
          edge_gain = edge > 0.0 ? (edge < 1.0 ? static_cast<float>(edge) : 1.0f) : 0.0f;
        }
        if (period > 0.0 && v.held) {
          v.stutter_countdown -= 1.0;
          if (v.stutter_countdown < stutter_fade) {
            edge_gain *= static_cast<float>(std::max(v.stutter_countdown / stutter_fade, 0.0));
          }
          if (v.stutter_countdown <= 0.0) {
            // Adding the period instead of setting it keeps the fraction left over, so retriggers
            // do not drift from the tempo. The gain has just reached 0, which hides the jump in
            // position.
            v.stutter_countdown += period;
            v.position = restart;
          }
        }
        // The slice gain enters here alone: the amplitude is the velocity curve.
        const float level = v.envelope * edge_gain * v.amplitude * s.gain * std::min(v.fade, 1.0f);
        place(level);
        v.position += reversed ? -v.step : v.step;
        // Each frame keeps the fraction glide of the remaining distance; without glide the step
        // lands on its target at once.
        v.step = glide > 0.0 ? (v.step - v.target_step) * glide + v.target_step : v.target_step;
      }
      if (vector_reads && count > 0) {
        const SnibReadRun run{firsts.data(), fractions.data(), levels.data(), v.pan_left, v.pan_right};
        peak = snib_mix_reads(rec, run, count, ml + run_from, mr + run_from, peak);
      }
    }
    slot = v;
    // Slices 40 to 47 can play but have no level slot in the tap.
    if (v.slice < kSliceTapSlots) {
      e.tap->raise_level(kTapSliceLevels + v.slice, peak);
    }
  }
}

}  // namespace brovane::snib
