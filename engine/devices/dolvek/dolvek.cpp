/*
 * Runs stereo blocks through the loaded rig's chains and changes rigs behind a fade. Controls and
 * states set targets, and dolvek_process glides the live settings toward them, runs the chains,
 * blends in the target section and fills the meter tap. A rig with a new sound is built by
 * prepare_rig_runtime and waits in `pending` until the output has faded out; install_rig_runtime
 * then swaps it in, and the old one stays in `retired` until dolvek_take_retired or
 * dolvek_load_state empties that slot. dolvek_prepare installs at once, without the fade.
 */
#include "engine/devices/dolvek/dolvek.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/devices/dolvek/cab/cab_ir.hpp"
#include "engine/devices/dolvek/rig/rig_chain_kernels.hpp"
#include "engine/numeric.hpp"

namespace brovane::dolvek {
namespace dolvek_detail {

using kernels::limit;
using kernels::peak_of;

void find_target_again(Dolvek& d) {
  if (!d.target && d.rig.target) d.target = find_target_section(*d.rig.target);
}

// The chains over the block in runs (the right one unless mono), faded; returns the fade
// it ended on.
float run_chains(Dolvek& d, std::span<float> left, std::span<float> right, bool mono, const ChainSettings& old,
                 float fade_step, bool fading_out, float& input_peak) {
  const ChainSettings& live = d.live;
  // A rig with a model brings its own pair of chains. In mono the right one is left out, and its
  // state stands still until dolvek_process copies the left one over.
  std::array<RigChain, 2>& own = d.model ? d.model->chains : d.chains;
  RigChain* chains[2] = {&own[0], mono ? nullptr : &own[1]};
  for (RigChain* c : chains) {
    if (c == nullptr) continue;
    update_chain_filters(*c, live, *d.voicing, d.rig.instrument);
    c->drive_peak = 0.0f;
  }
  const std::size_t n = left.size();
  const float fn = static_cast<float>(n);
  float fade = d.fade;
  float ig[kChainRun], blend[kChainRun], level[kChainRun];
  const FrameRamps ramps{ig, blend, level};
  // The peak in a register: the ramps' stores might alias it.
  float peak = input_peak;
  for (std::size_t start = 0; start < n; start += kChainRun) {
    const std::size_t m = std::min(kChainRun, n - start);
    for (std::size_t j = 0; j < m; ++j) {
      // t reaches 1 on the block's last frame, where the next block's old values begin: with n =
      // 64 it goes from 1/64 to 1.
      const float t = static_cast<float>(start + j + 1) / fn;
      ig[j] = old.input_gain + (live.input_gain - old.input_gain) * t;
      blend[j] = old.cab_blend + (live.cab_blend - old.cab_blend) * t;
      level[j] = old.output_level + (live.output_level - old.output_level) * t;
      // peak_of is never a NaN: max is fmax here, without the call.
      peak = std::max(peak, peak_of(left[start + j]));
      if (!mono) peak = std::max(peak, peak_of(right[start + j]));
    }
    float* r = mono ? nullptr : right.data() + start;
    if (d.model) {
      run_model_block(*d.model, left.data() + start, r, m, live, ramps, *d.voicing);
    } else {
      run_rig_block(*chains[0], chains[1], left.data() + start, r, m, live, ramps, *d.voicing);
    }
    const float run_fade = fade;
    for (int ch = 0; ch < (mono ? 1 : 2); ++ch) {
      float* y = (ch == 0 ? left : right).data() + start;
      bool broken = false;
      // Both channels start from the same value, so the right one repeats the left one's ramp
      // rather than carrying it on.
      fade = run_fade;
      for (std::size_t j = 0; j < m; ++j) {
        // The fade and its step are never NaN: max and min are fmax and fmin here.
        fade = fading_out ? std::max(fade - fade_step, 0.0f) : std::min(fade + fade_step, 1.0f);
        // A NaN times a fade of 0 is still a NaN, so the sample is zeroed before the product.
        if (!std::isfinite(y[j])) {
          y[j] = 0.0f;
          broken = true;
        }
        y[j] *= fade;
      }
      // Whatever got the chain there stays out of its states.
      if (broken) reset_chain(*chains[ch]);
    }
  }
  for (RigChain* c : chains) {
    if (c != nullptr) settle_chain_filters(*c);
  }
  input_peak = peak;
  return fade;
}

void glide(Dolvek& d, std::size_t n) {
  if (same_settings(d.live, d.targets)) return;
  // An exponential approach with a 25 ms time constant, scaled to the block length: at 48000 Hz a
  // block of 1200 frames covers 63% of the distance.
  const float k = 1.0f - std::exp(-static_cast<float>(n) / (0.025f * d.sample_rate));
  for (std::size_t i = 0; i < ChainSettings::kCount; ++i) {
    float& c = d.live.at(i);
    const float t = d.targets.at(i);
    c = c + (t - c) * k;
    // Landing exactly on the target lets same_settings skip the later blocks.
    if (std::fabs(c - t) < (std::fabs(t) + 1.0f) * 0.00001f) c = t;
  }
}

void play_target(Dolvek& d, std::span<float> left, std::span<float> right, float ab_step) {
  const TargetSection* section = d.target.get();
  if (section == nullptr || section->samples.empty()) {
    d.ab_mix = 0.0f;
    return;
  }
  const std::size_t count = section->samples.size();
  const float loud = d.output_power > 0.0f ? std::sqrt(d.output_power) : 0.1f;
  const float g = limit(loud / section->rms, 0.05f, 8.0f);
  const std::uint64_t edge_max = saturating_cast<std::uint64_t>(std::trunc(0.02f * d.sample_rate));
  // Each end of the section fades over 20 ms, but over no more than a quarter of it: at 48000 Hz
  // 960 frames, or 500 for a section of 2000. The minimum of 1 keeps the divisor above 0.
  const float edge = static_cast<float>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(edge_max, count / 4)));
  // dolvek_load_state can put in a shorter section without moving the position.
  if (d.target_position >= count) d.target_position = 0;
  for (std::size_t j = 0; j < left.size(); ++j) {
    d.ab_mix = limit(d.ab_mix + ab_step, 0.0f, 1.0f);
    const std::uint64_t i = d.target_position;
    const float ramp = std::fmin(static_cast<float>(std::min<std::uint64_t>(i, count - 1 - i)) / edge, 1.0f);
    const float s = limit(section->samples[i] * g * ramp, -1.0f, 1.0f) * d.ab_mix;
    left[j] = left[j] * (1.0f - d.ab_mix) + s;
    right[j] = right[j] * (1.0f - d.ab_mix) + s;
    d.target_position = i + 1 == count ? 0 : i + 1;
  }
  d.meter.tap->set_level(4, static_cast<float>(d.target_position) / static_cast<float>(count));
}

}  // namespace dolvek_detail

using namespace dolvek_detail;
using kernels::limit;
using kernels::peak_of;

Dolvek::Dolvek() {
  targets = chain_settings_for(controls, rig);
  live = targets;
}

void retarget_settings(Dolvek& d) {
  d.targets = chain_settings_for(d.controls, d.rig);
  d.ab_target = d.controls[kAb] > 0.5f ? 1.0f : 0.0f;
}

RigRuntime prepare_rig_runtime(Rig rig, float sample_rate) {
  RigRuntime r;
  const std::size_t taps = cab_taps_for(rig.instrument, sample_rate);
  r.cabinet = design_cab_ir(rig.cab_db, sample_rate, taps);
  r.cabinet_kernel = make_cab_kernel(r.cabinet);
  if (rig.target) r.target = find_target_section(*rig.target);
  if (std::optional<ModelChains> model = build_rig_model(rig, sample_rate)) {
    r.model = std::make_unique<ModelChains>(std::move(*model));
  }
  // Moved in last, because the steps above still read the rig.
  r.rig = std::move(rig);
  return r;
}

// Swaps rather than assigns, so `runtime` leaves with the old rig, target section and model for
// the caller to keep or free. The voicing is looked up after the swap because it depends on the
// new rig, and the live settings jump to the new targets without a glide.
void install_rig_runtime(Dolvek& d, RigRuntime& runtime) {
  std::swap(d.rig, runtime.rig);
  d.voicing = &find_voicing(d.rig.instrument, d.rig.voicing);
  for (RigChain& chain : d.chains) {
    // Prepare reserves for the longest cabinet at its rate, which a runtime made for that
    // rate never passes; one that did would be refused and the cabinet before kept.
    static_cast<void>(set_chain_cabinet_kernel(chain, runtime.cabinet_kernel));
    clear_chain_state(chain);
  }
  std::swap(d.target, runtime.target);
  std::swap(d.model, runtime.model);
  if (d.model) clear_model_chains(*d.model);
  retarget_settings(d);
  d.live = d.targets;
  d.target_position = 0;
}

// Compares the parts whose change needs a new runtime. The target is left out, so a rig that
// differs only there goes in directly, without a fade.
bool same_sound(const Rig& a, const Rig& b) {
  return a.cab_db == b.cab_db && a.voicing == b.voicing && a.instrument == b.instrument && a.learned == b.learned &&
         a.nam == b.nam;
}

void dolvek_prepare(Dolvek& d, float sample_rate) {
  const float old = d.sample_rate;
  d.sample_rate = sample_rate;
  tap_set_sample_rate(d.meter, sample_rate);
  const std::size_t reserve = cab_reserve_for(sample_rate);
  if (!(sample_rate == old)) {
    for (RigChain& chain : d.chains) chain = new_rig_chain(sample_rate);
  }
  for (RigChain& chain : d.chains) reserve_cabinet(chain, reserve);
  // A waiting rig was loaded after the playing one, so it is the one rebuilt at the new rate.
  Rig rig = d.pending ? std::move(d.pending->rig) : d.rig;
  d.pending.reset();
  RigRuntime runtime = prepare_rig_runtime(std::move(rig), sample_rate);
  install_rig_runtime(d, runtime);
  d.fade = 1.0f;
  d.snap = true;
}

void dolvek_set_params(Dolvek& d, const ParamMap& params) {
  for (std::size_t i = 0; i < kControlCount && i < d.rows.size(); ++i) {
    d.controls[i] = control_value(d.rows[i], param_or(params, d.rows[i].id, d.rows[i].default_value));
  }
  retarget_settings(d);
}

void dolvek_set_param(Dolvek& d, std::uint64_t index, double value) {
  if (index >= kControlCount || index >= d.rows.size()) return;
  d.controls[index] = control_value(d.rows[index], value);
  retarget_settings(d);
}

// Repeating the last state only retries a missing target section. A rig with the same sound
// replaces the playing one directly, and another is built and left in `pending` for
// dolvek_process. No text brings in the guitar starting rig, unless no earlier text is remembered,
// in which case the current rig stays.
void dolvek_load_state(Dolvek& d, std::optional<std::string_view> text) {
  d.retired.reset();
  Rig next;
  if (!text) {
    if (!d.last_state) {
      find_target_again(d);
      return;
    }
    d.last_state.reset();
    next = starting_rig(RigInstrument::guitar, "crunch");
  } else {
    if (d.last_state && *d.last_state == *text) {
      find_target_again(d);
      return;
    }
    d.last_state = std::string(*text);
    next = rig_from_state_text(text);
  }
  // With a runtime already waiting, even a rig that sounds like the playing one goes through
  // `pending`, or the waiting one would still replace it.
  if (!d.pending && same_sound(next, d.rig)) {
    d.target = next.target ? find_target_section(*next.target) : nullptr;
    d.rig = std::move(next);
    retarget_settings(d);
    return;
  }
  d.pending = prepare_rig_runtime(std::move(next), d.sample_rate);
}

void dolvek_process(Dolvek& d, std::span<float> left, std::span<float> right, const ProcessContext& context) {
  const std::size_t n = std::min(left.size(), right.size());
  if (n == 0) return;
  left = left.first(n);
  right = right.first(n);

  // 1. Mono while the input has been the same on both sides for over a second.
  bool identical = true;
  for (std::size_t i = 0; i < n && identical; ++i) identical = left[i] == right[i];
  bool mono = false;
  if (identical) {
    // At 48000 Hz with blocks of 512, the 94th identical block brings the count to 48128 and is
    // the first to run in mono.
    d.identical_frames += n;
    mono = d.identical_frames > saturating_cast<std::uint64_t>(d.sample_rate);
  } else {
    d.identical_frames = 0;
  }
  // The right chains stood still in mono, so they take the left ones' state before this block runs
  // in stereo.
  if (!mono && d.mono) {
    copy_chain_state(d.chains[1], d.chains[0]);
    if (d.model) copy_model_left_to_right(*d.model);
  }
  d.mono = mono;

  // 2. Glide; the interpolated settings start from this block's old values (a snap
  // leaves nothing to interpolate).
  if (d.snap) {
    d.live = d.targets;
    d.snap = false;
  }
  const ChainSettings old = d.live;
  glide(d, n);

  // 3. Per-frame steps.
  const float ab_step = limit(d.ab_target - d.ab_mix, -1.0f, 1.0f) / (0.02f * d.sample_rate);
  const float fade_step = 1.0f / (0.006f * d.sample_rate);
  const bool fading_out = d.pending.has_value();

  // 4., 5. The channels.
  float input_peak = 0.0f;
  d.fade = run_chains(d, left, right, mono, old, fade_step, fading_out, input_peak);
  if (mono) std::copy(left.begin(), left.end(), right.begin());

  // 6. The waiting runtime goes in once the output is silent and the last one has left.
  if (fading_out && !(d.fade > 0.0f) && !d.retired) {
    RigRuntime runtime = std::move(*d.pending);
    d.pending.reset();
    install_rig_runtime(d, runtime);
    d.retired = std::move(runtime);
  }

  // 7. The section restarts with the transport.
  if (context.playing && !d.was_playing) d.target_position = 0;
  d.was_playing = context.playing;

  // 8. The output's loudness, for the A/B match; quieter blocks leave it.
  float sum = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float m = (left[i] + right[i]) * 0.5f;
    sum += m * m;
  }
  const float p = sum / static_cast<float>(n);
  if (p > 1e-7f) {
    // Measured before the A/B blend, so the section does not feed into its own gain. The first
    // loud enough block sets the value outright; later ones move it with a 1.5 s time constant.
    if (d.output_power > 0.0f) {
      d.output_power += (p - d.output_power) * (1.0f - std::exp(-static_cast<float>(n) / (1.5f * d.sample_rate)));
    } else {
      d.output_power = p;
    }
  }

  // 9. A/B.
  if (d.ab_target > 0.0f || d.ab_mix > 0.0f) play_target(d, left, right, ab_step);

  // 10., 11. Tap.
  MeterTap& tap = *d.meter.tap;
  MeterRing& lane = tap.lane(0);
  float output_peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float m = (left[i] + right[i]) * 0.5f;
    lane.push(m);
    output_peak = std::max(output_peak, peak_of(m));
  }
  tap.set_level(0, input_peak);
  const RigChain& metered = d.model ? d.model->chains[0] : d.chains[0];
  tap.set_level(1, metered.drive_peak);
  tap.set_level(2, output_peak);
  // Gain reduction as positive decibels: a sag gain of 0.5 shows 6.02, and the floor under the
  // logarithm caps it at 120.
  tap.set_level(3, -20.0f * std::log10(std::fmax(metered.sag_gain, 0.000001f)));
  tap.set_level(5, d.ab_mix);
}

void dolvek_reset(Dolvek& d) {
  for (RigChain& chain : d.chains) reset_chain(chain);
  if (d.model) reset_model_chains(*d.model);
  d.target_position = 0;
  d.identical_frames = 0;
}

// Gives the waiting rig's latency if there is one, so the figure changes on loading, before the
// swap. A rig without a model has 0.
std::uint64_t dolvek_latency(const Dolvek& d) {
  const ModelChains* model = d.pending ? d.pending->model.get() : d.model.get();
  return model != nullptr ? model_latency(*model) : 0;
}

std::unique_ptr<ProcessorMessage> retired_rig_box(const ParamMap&, std::optional<std::string_view>) {
  return std::make_unique<RetiredRigMessage>();
}

// Leaves a full box alone, so nothing in it is overwritten. Handing the old rig over also frees
// the slot that the next swap in dolvek_process waits for.
void dolvek_take_retired(Dolvek& d, std::optional<RigRuntime>& box) {
  if (box || !d.retired) return;
  box.swap(d.retired);
}

}  // namespace brovane::dolvek
