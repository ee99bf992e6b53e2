// Thrumel's block: the kit change, notes at their frames (pads, chokes, stealing, layers,
// round robins), the voices between events and the kit bus on every chunk.
#include <algorithm>
#include <cmath>

#include "engine/devices/thrumel/sampler/sampler.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane::thrumel {
namespace process_detail {

// The fade step per frame for a fade of the given length: 0.004 s at 48000 Hz is 192 frames, so
// 1/192. The floor of one frame keeps the step at 1 or below.
float fade_rate(float sr, double seconds) { return 1.0f / std::max(static_cast<float>(seconds * sr), 1.0f); }

void fade_voice(DrumVoice& v, float rate) {
  // A step of 0 means the voice is not fading. A running fade can be made faster but not slower,
  // so a choke is not stretched by a later, gentler limit.
  if (v.fade_step == 0.0f || v.fade_step < rate) v.fade_step = rate;
}

float draw(ThrumelSampler& t) {
  // A xorshift step; the top 24 bits scaled by 2^-24 give a value from 0 up to but not including
  // 1, exact in a float. A state of 0 would stay 0 for good, so the seed must not be 0.
  std::uint32_t x = t.random;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  t.random = x;
  return static_cast<float>(x >> 8) * 0x1p-24f;
}

// The kit pad a note plays, one General MIDI step of fallback.
std::optional<std::uint16_t> pad_of(const LoadedKit& kit, std::uint8_t note) {
  note &= 0x7F;
  std::uint16_t p = kit.note_map[note];
  if (p == kNoPad) {
    // The alternate is looked up once and its own alternate is not tried, so this cannot loop.
    if (const auto alt = gm_alternate(note)) p = kit.note_map[*alt & 0x7F];
  }
  if (p == kNoPad || p >= kit.pads.size()) return std::nullopt;
  return p;
}

std::int64_t choke_group(const ThrumelSampler& t, const LoadedPad& pad) {
  // Any strip value but -1 overrides the kit, and 0 means no group. A kit group numbered 0 is
  // moved to 100 so that it still chokes instead of reading as none.
  const std::int32_t strip = t.strips[pad.note].choke;
  if (strip != -1) return strip;
  if (!pad.choke) return 0;
  return *pad.choke == 0 ? 100 : *pad.choke;
}

std::uint16_t pick_round_robin(ThrumelSampler& t, std::uint8_t note, std::size_t layer, std::size_t n, std::uint8_t hit) {
  // Layers from the sixteenth on share one memory of the last and next hit.
  const std::size_t m = std::min<std::size_t>(layer, 15);
  std::uint16_t& last = t.rr_last[note][m];
  std::uint16_t index = 0;
  if (n < 2) {
    index = 0;
  } else if (hit >= 1 && hit <= 8) {
    // A fixed hit counts from 1 and is held to the hits there are: hit 5 of a layer with 3 gives
    // index 2.
    index = static_cast<std::uint16_t>(std::min<std::size_t>(hit - 1, n - 1));
  } else if (t.bus[kBusRrMode] > 0.5f) {
    const float u = draw(t);
    // Draws among the n - 1 hits other than the last one and steps over it, so no hit comes twice
    // running. With n = 4 and last = 1, the draws 0, 1, 2 become 0, 2, 3.
    const auto q = static_cast<std::size_t>(static_cast<std::uint64_t>(std::floor((n - 1) * static_cast<double>(u))) % (n - 1));
    index = static_cast<std::uint16_t>(q < std::min<std::size_t>(last, n) ? q : std::min(q + 1, n - 1));
  } else {
    std::uint16_t& c = t.rr_cycle[note][m];
    // The counter may come from a layer with more hits, for example before a kit change: 5 with n
    // = 3 becomes 2.
    if (c >= n) c = static_cast<std::uint16_t>(c % n);
    index = c;
    c = static_cast<std::uint16_t>(c + 1u == n ? 0 : c + 1);
  }
  last = index;
  return index;
}

// Starts one voice for a key. The order matters: the humanize draws come first, then chokes, the
// limit per pad and the polyphony limit fade older voices, and then a slot is taken and filled.
// Faded voices keep sounding in their slots until their fade ends, so the limits count unfaded
// voices only.
void note_on(ThrumelSampler& t, std::uint8_t key, std::uint8_t velocity) {
  if (!t.playing) return;
  const LoadedKit& kit = *t.playing;
  const auto pad_index = pad_of(kit, key);
  if (!pad_index) return;
  const LoadedPad& pad = kit.pads[*pad_index];
  if (pad.layers.empty()) return;
  const float sr = t.sample_rate;
  const PadStrip& strip = t.strips[pad.note];
  std::uint32_t delay = 0;
  if (t.bus[kBusHumanizeMs] > 0.0f) {
    const float u = draw(t);
    // The delay is in frames: 10 ms with a draw of 0.5 at 48000 Hz is 240.
    delay = saturating_cast<std::uint32_t>(std::floor(static_cast<double>(t.bus[kBusHumanizeMs]) * u * 0.001 * sr));
  }
  double v = velocity;
  if (t.bus[kBusHumanizeVel] > 0.0f) {
    const float u = draw(t);
    // Spreads the velocity by up to 24 either way at full amount: 100 with an amount of 0.5 and a
    // draw of 0.75 becomes 106. The clamp below keeps it from reaching 0.
    v = round_half_away(v + static_cast<double>(t.bus[kBusHumanizeVel]) * (2.0 * u - 1.0) * 24.0);
  }
  const auto vel = static_cast<int>(std::clamp(v, 1.0, 127.0));

  const std::int64_t group = choke_group(t, pad);
  const float choke_rate = fade_rate(sr, 0.0025), limit_rate = fade_rate(sr, 0.004);
  if (group != 0) {
    for (DrumVoice& o : t.voices) {
      // A voice of the previous kit holds a pad index into that kit, so it must not be looked up
      // in this one. Voices of the same note are left to the limit per pad below.
      if (!o.active || o.previous_kit || o.note == pad.note || o.pad >= kit.pads.size()) continue;
      if (choke_group(t, kit.pads[o.pad]) == group) fade_voice(o, choke_rate);
    }
  }
  // At most three unfaded voices per pad with the new one.
  std::array<std::size_t, kThrumelVoices> same{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < kThrumelVoices; ++i) {
    const DrumVoice& o = t.voices[i];
    if (o.active && o.note == pad.note && !o.previous_kit && o.fade_step == 0.0f) same[count++] = i;
  }
  if (count >= 3) {
    // Oldest first (slot order breaks ties): an insertion sort over the few voices.
    for (std::size_t k = 1; k < count; ++k) {
      const std::size_t x = same[k];
      std::size_t j = k;
      for (; j > 0 && t.voices[same[j - 1]].age > t.voices[x].age; --j) same[j] = same[j - 1];
      same[j] = x;
    }
    // Leaves the two newest unfaded, which makes three with the new voice: with count = 3 only k =
    // 0 is faded.
    for (std::size_t k = 0; k + 2 < count; ++k) fade_voice(t.voices[same[k]], limit_rate);
  }
  std::size_t unfaded = 0;
  DrumVoice* quietest = nullptr;
  for (DrumVoice& o : t.voices) {
    if (!o.active || o.fade_step != 0.0f) continue;
    ++unfaded;
    const double loud = o.level * o.voice_gain;
    // The quietest goes first, and of equally loud voices the older one, since a smaller age means
    // an earlier start.
    if (!quietest || loud < quietest->level * quietest->voice_gain ||
        (loud == quietest->level * quietest->voice_gain && o.age < quietest->age)) {
      quietest = &o;
    }
  }
  // One voice at most is faded here per note, so after the polyphony is lowered it takes several
  // notes to get down to it.
  if (quietest && unfaded >= saturating_cast<std::size_t>(t.bus[kBusPolyphony])) fade_voice(*quietest, limit_rate);

  DrumVoice* slot = nullptr;
  for (DrumVoice& o : t.voices) {
    if (!o.active) {
      slot = &o;
      break;
    }
  }
  // Fading voices still hold their slots, so all can be taken even below the polyphony limit. The
  // one with the lowest level after its fade is then overwritten.
  if (!slot) {
    slot = &t.voices[0];
    for (DrumVoice& o : t.voices) {
      if (o.level * o.fade < slot->level * slot->fade) slot = &o;
    }
  }

  const std::size_t layers = pad.layers.size();
  std::size_t g = layers;
  for (std::size_t i = 0; i < layers; ++i) {
    if (vel >= pad.layers[i].vel[0] && vel <= pad.layers[i].vel[1]) {
      g = i;
      break;
    }
  }
  // No layer holds this velocity: below the first layer's range the first one plays, otherwise the
  // last.
  if (g == layers) g = vel < pad.layers[0].vel[0] ? 0 : layers - 1;
  float w1 = 1.0f, w2 = 0.0f;
  std::size_t second = 0;
  std::uint8_t in_play = 1;
  const double width = t.bus[kBusXfade];
  if (width > 0.5) {
    // The distances to the layer's edges are measured from half a step outside, so that two
    // adjoining layers share the same edge. With width 10, a layer from 64 and velocity 65, x is
    // 1.5 and tt 0.65, which gives weights of about 0.81 and 0.59. The squares of the weights add
    // up to 1, and at the edge itself both layers weigh the same.
    const double x = vel - (pad.layers[g].vel[0] - 0.5);
    const double y = (pad.layers[g].vel[1] + 0.5) - vel;
    double tt = -1.0;
    if (g > 0 && x < width / 2) {
      tt = std::clamp(x / width + 0.5, 0.0, 1.0);
      second = g - 1;
    } else if (g + 1 < layers && y < width / 2) {
      tt = std::clamp(y / width + 0.5, 0.0, 1.0);
      second = g + 1;
    }
    if (tt >= 0.0) {
      w1 = static_cast<float>(std::sqrt(tt));
      w2 = static_cast<float>(std::sqrt(1.0 - tt));
      in_play = 2;
    }
  }
  const std::uint16_t rr1 = pick_round_robin(t, pad.note, g, pad.layers[g].hits.size(), strip.hit);
  const std::uint16_t rr2 = in_play == 2 ? pick_round_robin(t, pad.note, second, pad.layers[second].hits.size(), strip.hit) : 0;
  // pick_round_robin answers 0 for a layer without hits, so this check is what keeps the hits from
  // being indexed past their end.
  if (rr1 >= pad.layers[g].hits.size() || (in_play == 2 && rr2 >= pad.layers[second].hits.size())) return;
  const float high = std::max<float>(pad.layers[g].vel[1], 1.0f);
  // Velocity is measured against the top of its layer, so a hit at the top plays at full gain.
  // Velocity 64 in a layer up to 127 with a sensitivity of 1 gives about 0.44, and a sensitivity
  // of 0 gives 1 throughout.
  const float vel_gain = std::pow(std::min(static_cast<float>(vel) / high, 1.0f), 1.2f * strip.vel_sens);
  double end = std::max(pad.layers[g].hits[rr1].duration_s, 0.0);
  if (in_play == 2) end = std::max(end, pad.layers[second].hits[rr2].duration_s);
  // A muted or soloed-out pad still starts a voice, at gain 0, so its chokes, round robins and
  // meter values go on as usual.
  const float pad_gain = strip.mute || (t.any_solo && !strip.solo) ? 0.0f : strip.gain;

  DrumVoice& d = *slot;
  // The reset clears the fade, stage and other state of the voice that had the slot before.
  d = DrumVoice{};
  d.weight1 = w1;
  d.weight2 = w2;
  d.position = strip.start;
  d.rate = strip.pitch / sr;
  d.end = end;
  // Ages grow with each start, and the sort and the tie-break above rely on that.
  d.age = ++t.starts;
  d.layer1 = static_cast<std::uint16_t>(g);
  d.layer2 = static_cast<std::uint16_t>(in_play == 2 ? second : 0);
  d.hit1 = rr1;
  d.hit2 = rr2;
  d.voice_gain = vel_gain;
  d.delay = delay;
  d.pan_gains = {strip.pan_left * pad_gain, strip.pan_right * pad_gain};
  const double sr64 = sr;
  // The cutoff is held to 0.45 of the sample rate, 21600 Hz at 48000, because the tangent runs off
  // to infinity at half the rate.
  d.lowpass_g = static_cast<float>(std::tan(std::numbers::pi * std::min<double>(strip.lowpass_hz, 0.45 * sr64) / sr64));
  d.highpass_g = static_cast<float>(std::tan(std::numbers::pi * std::min<double>(strip.highpass_hz, 0.45 * sr64) / sr64));
  d.pad = *pad_index;
  d.note = pad.note;
  d.layers_in_play = in_play;
  d.active = true;

  // Below 1000000 each count is exact as a float, so two hits in a row always show different
  // values.
  t.hit_counter = (t.hit_counter + 1) % 1000000;
  MeterTap& tap = *t.meter.tap;
  tap.set_level(5, pad.note);
  tap.set_level(6, static_cast<float>(g));
  tap.set_level(7, rr1);
  tap.set_level(8, static_cast<float>(t.hit_counter));
}

void note_off(ThrumelSampler& t, std::uint8_t key) {
  if (!t.playing) return;
  // The same lookup as in note_on, so a key that fell back to another pad releases that pad. Pads
  // that are not gated ignore the release and ring out.
  const auto pad_index = pad_of(*t.playing, key);
  if (!pad_index) return;
  const std::uint8_t note = t.playing->pads[*pad_index].note;
  if (!t.strips[note].gated) return;
  for (DrumVoice& v : t.voices) {
    if (v.active && v.note == note && v.stage != 3) {
      v.stage = 3;
      v.counter = 0;
    }
  }
}

void handle_event(ThrumelSampler& t, const MidiEvent& e) {
  const std::uint8_t kind = e.status & 0xF0;
  // The channel bits are masked off, so all channels play the kit. A note-on with velocity 0 is a
  // note-off, as MIDI has it.
  if (kind == 0x90 && e.data2 > 0) {
    note_on(t, e.data1, e.data2);
  } else if (kind == 0x80 || kind == 0x90) {
    note_off(t, e.data1);
  } else if (kind == 0xB0 && e.data1 == 123) {
    for (DrumVoice& v : t.voices) {
      if (v.active && t.strips[v.note].gated && v.stage != 3) v.stage = 3;
    }
  } else if (kind == 0xB0 && e.data1 == 120) {
    // Controller 120 (all sound off) fades every active voice, gated or not, while 123 (all notes
    // off) releases just the gated ones.
    const float rate = 1.0f / (0.004f * t.sample_rate);
    for (DrumVoice& v : t.voices) {
      if (v.active) fade_voice(v, rate);
    }
  }
}

// Takes the slot's kit when it changed; false while there is no room to let go of the
// previous kit (the change waits for a later block).
void take_published_kit(ThrumelSampler& t) {
  // Kits still waiting in held are offered to the retired queue first, which may make room for the
  // one let go of below.
  for (SharedKit& h : t.held) {
    if (h && !t.slot->retired.push(h)) break;
  }
  if (t.slot->kit.holds(t.playing.get())) return;
  if (t.previous) {
    // Room is checked before anything changes, so a return here leaves the voices and both kits as
    // they were.
    const bool room = t.slot->retired.has_room() ||
                      std::any_of(t.held.begin(), t.held.end(), [](const SharedKit& h) { return !h; });
    if (!room) return;
    // Only one previous kit is kept. Voices still on it are stopped before it is let go of, even
    // in the middle of their fade.
    for (DrumVoice& v : t.voices) {
      if (v.previous_kit) v.active = false;
    }
    retire_kit(t, t.previous);
  }
  const float rate = fade_rate(t.sample_rate, 0.008);
  for (DrumVoice& v : t.voices) {
    if (!v.active) continue;
    // The mark must be set before the kits move: from here on these voices belong to t.previous,
    // and their pad indexes no longer fit t.playing.
    v.previous_kit = true;
    fade_voice(v, rate);
  }
  t.previous = std::move(t.playing);
  t.playing = t.slot->kit.load();
  update_mic_gains(t);
}

// False when the bands are all flat and left out.
bool bus_eq(ThrumelSampler& t, std::span<float> l, std::span<float> r) {
  static constexpr BiquadKind kinds[4] = {BiquadKind::LowShelf, BiquadKind::Peak, BiquadKind::Peak, BiquadKind::HighShelf};
  static constexpr float freqs[4] = {90.0f, 450.0f, 3500.0f, 10000.0f};
  static constexpr float qs[4] = {0.7f, 0.9f, 0.8f, 0.7f};
  std::array<float, 4> target{};
  bool any = false;
  for (std::size_t b = 0; b < 4; ++b) {
    target[b] = t.raw ? 0.0f : t.bus[kBusLow + b];
    // The gains reached so far count too, so the filters keep running while a band glides back to
    // 0 instead of being cut off.
    any = any || std::fabs(target[b]) > 0.005f || std::fabs(t.bus_eq_gains[b]) > 0.005f;
  }
  if (!any) return false;
  bool changed = false;
  for (std::size_t b = 0; b < 4; ++b) {
    float& gain = t.bus_eq_gains[b];
    // Moves 35% of the way per call and lands once within 0.01: from 0 towards 6 the gain goes
    // 2.1, then 3.465.
    const float next = std::fabs(target[b] - gain) < 0.01f ? target[b] : gain + (target[b] - gain) * 0.35f;
    changed = changed || next != gain;
    gain = next;
  }
  if (changed) {
    for (std::size_t b = 0; b < 4; ++b) {
      for (std::size_t c = 0; c < 2; ++c) {
        // Four sections for the left channel, then four for the right. A flat band gets a fresh
        // section, while any other has just its coefficients replaced, so its filter memory
        // carries on without a jump.
        BiquadSection& s = t.bus_eq[c * 4 + b];
        if (std::fabs(t.bus_eq_gains[b]) < 0.005f) {
          s = BiquadSection{};
        } else {
          s.c = design_biquad(kinds[b], t.sample_rate, freqs[b], qs[b], t.bus_eq_gains[b]);
        }
      }
    }
  }
  run_four_bands(t.bus_eq, l, r);
  return true;
}

float largest(std::span<const float> l, std::span<const float> r) {
  float p = 0.0f;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (!std::isnan(l[i])) p = std::max(p, std::fabs(l[i]));
    if (!std::isnan(r[i])) p = std::max(p, std::fabs(r[i]));
  }
  return p;
}

// The largest |x| of a run, a NaN never taken; four lanes at a time (the largest does not
// depend on the order).
float abs_peak(std::span<const float> v) {
  using simd::f32x4;
  std::size_t i = 0;
  f32x4 m = simd::splat(0.0f);
  for (; i + 4 <= v.size(); i += 4) m = simd::vmax(simd::vabs(simd::load4(v.data() + i)), m);
  float p = 0.0f;
  for (int lane = 0; lane < 4; ++lane) p = std::max(p, m[lane]);
  // std::max(p, x) returns p when x is NaN because the comparison is false; with the arguments
  // swapped the NaN would be taken.
  for (; i < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
  return p;
}

// `silent` when no voice sounded in the chunk, so that l and r hold +0 only: while every
// stage is left out they stay so, and the level and the peaks are known.
// v[i] *= g over a run, returning abs_peak of the result: the products and the largest in
// one pass.
float scale_peak(std::span<float> v, float g) {
  using simd::f32x4;
  std::size_t i = 0;
  const f32x4 g4 = simd::splat(g);
  f32x4 m = simd::splat(0.0f);
  for (; i + 4 <= v.size(); i += 4) {
    const f32x4 x = simd::load4(v.data() + i) * g4;
    simd::store4(v.data() + i, x);
    m = simd::vmax(simd::vabs(x), m);
  }
  float p = 0.0f;
  for (int lane = 0; lane < 4; ++lane) p = std::max(p, m[lane]);
  for (; i < v.size(); ++i) {
    v[i] *= g;
    p = std::max(p, std::fabs(v[i]));
  }
  return p;
}

// Runs the bus stages in a fixed order: EQ, parallel compression, glue, room, drive and level. Raw
// mode turns off all but the level, though a room tail still runs down. A stage that runs must
// clear `silent`, since the level stage skips its work and reports peaks of 0 on the strength of
// it.
void kit_bus(ThrumelSampler& t, std::span<float> l, std::span<float> r, bool silent, const ProcessContext& context) {
  const std::size_t n = l.size();
  if (bus_eq(t, l, r)) silent = false;
  const float p = t.raw ? 0.0f : t.bus[kBusParallel];
  if (p > 0.0005f) {
    silent = false;
    std::copy(l.begin(), l.end(), t.parallel_l.begin());
    std::copy(r.begin(), r.end(), t.parallel_r.begin());
    std::span<float> pl(t.parallel_l.data(), n), pr(t.parallel_r.data(), n);
    compressor_process(t.parallel, pl, pr, context);
    for (std::size_t i = 0; i < n; ++i) {
      // The compressed copy is added to the untouched signal, at half level when p is 1.
      l[i] += pl[i] * p * 0.5f;
      r[i] += pr[i] * p * 0.5f;
    }
  }
  float gr = 0.0f;
  const float g = t.bus[kBusGlue];
  if (!t.raw && g > 0.001f) {
    silent = false;
    const float a = largest(l, r);
    bus_compressor_process(t.glue, l, r, context);
    const float b = largest(l, r);
    if (a > 0.0001f) {
      // The reduction is the change in peak after taking 5 * g dB off the output. With g = 1 and
      // the same peak before and after, it reads -5 dB. Near silence it is not worked out and
      // stays 0.
      gr = std::min(0.0f, 20.0f * std::log10(std::max(b / std::pow(10.0f, 5.0f * g / 20.0f), 1e-9f)) -
                              20.0f * std::log10(std::max(a, 1e-9f)));
    }
  }
  const float amount = t.raw ? 0.0f : t.bus[kBusRoom];
  // Read before the countdown below, so the chunk in which the count reaches 0 still runs the
  // room.
  const bool tail = t.room_tail_frames > 0;
  if (amount > 0.0005f) {
    // Six seconds of frames, 288000 at 48000 Hz. After the amount is turned down the room keeps
    // running for that long, so that its old sound dies away inside it and does not come back when
    // the amount is raised.
    t.room_tail_frames = saturating_cast<std::uint32_t>(std::floor(6.0 * t.sample_rate));
  } else {
    t.room_tail_frames = t.room_tail_frames > n ? static_cast<std::uint32_t>(t.room_tail_frames - n) : 0;
  }
  if (amount > 0.0005f || tail) {
    silent = false;
    std::span<float> rl(t.room_l.data(), n), rr(t.room_r.data(), n);
    space_process(t.room, rl, rr, context);
    for (std::size_t i = 0; i < n; ++i) {
      l[i] += rl[i] * amount * 0.8f;
      r[i] += rr[i] * amount * 0.8f;
    }
  }
  const float drive = t.raw ? 0.0f : t.bus[kBusDrive];
  if (drive > 0.0005f) {
    silent = false;
    // The first chunk after the drive was off clears the filters, which still hold sound from when
    // it last ran.
    if (!t.bus_drive_ready) {
      for (Oversampler& o : t.bus_drive) {
        oversampler_set_rate(o, t.sample_rate, 4);
        for (BiquadSection& b : o.up) b.clear();
        for (BiquadSection& b : o.down) b.clear();
      }
      t.bus_drive_ready = true;
    }
    const float k = 3.0f * drive + 1.0f;
    // In runs of 64 frames: the upsampled run, tanh over it in one pass, the downsampling;
    // each filter sees the same values in the same order as frame by frame, the two
    // channels' filters side by side.
    constexpr std::size_t kRun = 64;
    float u[2][4 * kRun];
    for (std::size_t start = 0; start < n; start += kRun) {
      const std::size_t m = std::min(kRun, n - start);
      float* xl = l.data() + start;
      float* xr = r.data() + start;
      oversampler_up_pair(t.bus_drive[0], t.bus_drive[1], xl, xr, m, k, u[0], u[1]);
      for (float* c : {u[0], u[1]}) {
        tanh_run(c, 4 * m, t.lane_reads);
        // tanh stays within 1, so dividing by k bounds the run to 1/k: full drive makes k 4 and
        // the bound 0.25.
        for (std::size_t j = 0; j < 4 * m; ++j) c[j] /= k;
      }
      oversampler_down_pair(t.bus_drive[0], t.bus_drive[1], u[0], u[1], m, 0, xl, xr);
    }
  } else {
    t.bus_drive_ready = false;
  }
  // The power is worked out only when the control moves; -6 dB gives about 0.5. Written as a
  // negated equality, the test also takes a NaN on either side as a change.
  if (!(t.bus[kBusLevel] == t.bus_level_db)) {
    t.bus_level_db = t.bus[kBusLevel];
    t.bus_level_target = std::pow(10.0f, t.bus[kBusLevel] / 20.0f);
  }
  const float target = t.bus_level_target;
  const float g0 = t.bus_level_gain;
  // +0 times a finite positive gain is +0.
  const bool zeros = silent && target == g0 && g0 > 0.0f && std::isfinite(g0);
  float pl = 0.0f, pr = 0.0f;
  if (zeros) {
    // Nothing to scale, and the peaks are 0.
  } else if (target == g0) {
    // The ramp's every step is g0 + 0: the same gains without the divisions.
    pl = scale_peak(l, g0);
    pr = scale_peak(r, g0);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      // A straight ramp that arrives on the last frame: from 1 to 0.5 over four frames the gains
      // are 0.875, 0.75, 0.625 and 0.5.
      const float gain = g0 + static_cast<float>(i + 1) * (target - g0) / static_cast<float>(n);
      l[i] *= gain;
      r[i] *= gain;
    }
    pl = abs_peak(l);
    pr = abs_peak(r);
  }
  t.bus_level_gain = target;
  MeterTap& tap = *t.meter.tap;
  // The peaks are only ever raised here, while the reduction is overwritten by each chunk, so the
  // last chunk's stands.
  tap.set_level(1, std::max(tap.level(1), pl));
  tap.set_level(2, std::max(tap.level(2), pr));
  tap.set_level(0, -gr);
}

}  // namespace process_detail

void thrumel_process(ThrumelSampler& t, std::span<float> left, std::span<float> right, const ProcessContext& context) {
  using namespace process_detail;
  t.processed = true;
  const std::size_t frames = std::min(left.size(), right.size());
  std::fill_n(left.begin(), frames, 0.0f);
  std::fill_n(right.begin(), frames, 0.0f);
  // Before any event, so the notes of this block already play the new kit.
  take_published_kit(t);
  std::size_t next_event = 0;
  const auto& events = context.events;
  // A block of no frames still goes round once, so its events are handled and not lost.
  for (std::size_t start = 0; start < frames || (frames == 0 && start == 0); start += kThrumelChunk) {
    const std::size_t n = std::min(frames - start, kThrumelChunk);
    const bool last = start + n >= frames;
    // The room's sends, cleared only when the room runs on them (the voices send only then).
    if ((!t.raw && t.bus[kBusRoom] > 0.0005f) || t.room_tail_frames > 0) {
      // The condition must match the one that runs the room in kit_bus, or the room would be fed
      // the previous chunk's sends again.
      std::fill_n(t.room_l.begin(), n, 0.0f);
      std::fill_n(t.room_r.begin(), n, 0.0f);
    }
    std::span<float> l = left.subspan(start, n), r = right.subspan(start, n);
    bool sounded = false;
    std::size_t p = 0;
    while (next_event < events.size()) {
      const MidiEvent& e = events[next_event];
      std::size_t o = e.time > start ? e.time - start : 0;
      // The last chunk takes all remaining events, even those timed past the end of the block.
      if (!last && o >= n) break;
      // Keeps an event from going back before what is already rendered: at frame start + 10 with p
      // at 12, it acts at 12.
      o = std::max(std::min(o, n), p);
      if (o > p) {
        // The call must stand left of ||, or voices would stop being rendered once one run had
        // sounded.
        sounded = render_thrumel_voices(t, l.subspan(p, o - p), r.subspan(p, o - p), p, context) || sounded;
        p = o;
      }
      handle_event(t, e);
      ++next_event;
    }
    if (p < n) sounded = render_thrumel_voices(t, l.subspan(p), r.subspan(p), p, context) || sounded;
    kit_bus(t, l, r, !sounded, context);
    if (frames == 0) break;
  }
  MeterTap& tap = *t.meter.tap;
  // Peaks and reductions gather per note over the whole block, are pushed once and then start
  // again from 0.
  tap.lane(0).push_run(t.pad_peaks.data(), 128);
  tap.lane(1).push_run(t.pad_reduction.data(), 128);
  t.pad_peaks.fill(0.0f);
  t.pad_reduction.fill(0.0f);
  tap.set_level(3, static_cast<float>(std::count_if(t.voices.begin(), t.voices.end(), [](const DrumVoice& v) { return v.active; })));
  const std::uint64_t requested = t.slot->requested.load(std::memory_order_relaxed);
  // Shows 1 when the requested kit is the one playing, 0.5 while another is still awaited and 0
  // when none is requested.
  tap.set_level(4, t.playing && t.playing->identity == requested ? 1.0f : requested != 0 ? 0.5f : 0.0f);
}

}  // namespace brovane::thrumel
