/*
 * Compresses a stereo block in place in three bands. multiband_process cuts the block into chunks;
 * process_chunk splits each one into bands, measures them, turns the levels into reductions and
 * writes the gained sum back over the input. Filter states, running reductions and the check phase
 * live in the record and carry from chunk to chunk, while the scratch arrays are refilled by each
 * chunk. The sample rate has to be stored before settings are applied, because the crossover
 * designs and time constants are computed from the stored rate.
 */
#include "engine/devices/dynamics/multiband/multiband.hpp"

#include <algorithm>
#include <cmath>

#include "engine/dsp/simd/lane_shuffles.hpp"
#include "engine/devices/dynamics/multiband/multiband_kernels.hpp"
#include "engine/devices/dynamics/one_pole.hpp"
#include "engine/devices/dynamics/sidechain_key.hpp"
#include "engine/dsp/kernels/blend_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Each chunk runs as passes: the crossover trees (frame by frame, every section of a
// stage in vector lanes), the band split into runs, the detectors, targets and gains
// over the chunk, and the three reduction recursions side by side. Every pass computes
// the same function of its inputs wherever a chunk begins, and the crossover checks
// follow the running frame count, so the result does not depend on the block size.

using namespace multiband_kernels;

// Default coefficients make a section hand its input on unchanged, so the record can process audio
// before its first multiband_set.
void pass_through(CrossoverPair& p) {
  for (BiquadLanes* s : {&p.first, &p.second}) {
    s->set_all(BiquadCoeffs{});
    s->clear();
  }
}

// Values derived once per block from the record, so the division by the ratio is not repeated for
// each chunk.
struct BlockSettings {
  std::array<float, kBands> slope;
};

void multiband_push_all(MeterRing& ring, const float* v, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) tap_push(ring, v[i]);
}

void process_chunk(MultibandCompressor& mb, const BlockSettings& s, float* left, float* right,
                   const float* key_l, const float* key_r, std::size_t m,
                   std::array<float, kBands>& peaks) {
  MultibandScratch& w = mb.scratch;
  // The input mid must be taken here: band_sum_block later writes the output over left and right.
  kernels::mid_block(left, right, w.mid.data(), m);
  multiband_push_all(mb.meter.tap->lane(6), w.mid.data(), m);

  const InputFrames frames{w.low_parts.data(), w.mid_high.data()};
  const KeyFrames key_frames{w.key_low_rest.data(), w.key_mid_high.data()};
  // key_l alone decides, as multiband_process sets both key pointers or neither. Without a key the
  // key tree does not run and its section states stay where the last keyed chunk left them.
  if (key_l != nullptr) {
    split_frames(mb.input, mb.key, mb.check_phase, left, right, key_l, key_r, frames, key_frames, m);
  } else {
    split_frames(mb.input, mb.check_phase, left, right, frames, m);
  }

  auto band = [&](std::size_t k) { return w.band[k].data(); };
  auto channel = [&](std::size_t k) { return w.channels[k].data(); };
  // The all-pass's low halves land in bands 0 and 1, its high halves in channels 0 and 1. The two
  // add_block calls must finish the low band before the key split below reuses the channel runs.
  lanes::split_frames(w.low_parts.data(), band(0), band(1), channel(0), channel(1), m);
  add_block(band(0), channel(0), band(0), m);
  add_block(band(1), channel(1), band(1), m);
  lanes::split_frames(w.mid_high.data(), band(2), band(3), band(4), band(5), m);

  // Detector b: the larger channel of band b, of the key when the key is used.
  if (key_l != nullptr) {
    // Only channels 0 and 1, the key's low band, are read from this split. The part above the low
    // frequency lands in channels 2 and 3 and is overwritten by the next split.
    lanes::split_frames(w.key_low_rest.data(), channel(0), channel(1), channel(2), channel(3), m);
    kernels::stereo_abs_max_block(channel(0), channel(1), w.detector[0].data(), m);
    lanes::split_frames(w.key_mid_high.data(), channel(0), channel(1), channel(2), channel(3), m);
    kernels::stereo_abs_max_block(channel(0), channel(1), w.detector[1].data(), m);
    kernels::stereo_abs_max_block(channel(2), channel(3), w.detector[2].data(), m);
  } else {
    for (std::size_t b = 0; b < kBands; ++b) {
      kernels::stereo_abs_max_block(band(2 * b), band(2 * b + 1), w.detector[b].data(), m);
    }
  }

  for (std::size_t b = 0; b < kBands; ++b) {
    // The peak folds over all chunks of the block, so peaks must be zeroed per block and not per
    // chunk.
    peaks[b] = kernels::peak_fold(peaks[b], w.detector[b].data(), m);
    multiband_kernels::reduction_target_block(w.detector[b].data(), w.reduction[b].data(), m, mb.threshold_db[b],
                           s.slope[b]);
  }
  const std::array<float*, kBands> red{w.reduction[0].data(), w.reduction[1].data(),
                                       w.reduction[2].data()};
  // The same runs are passed as targets and outputs: the smoothed reductions replace the targets,
  // and the gain pass and meters below read the smoothed values.
  reduction_run(mb.band_reduction_db, {red[0], red[1], red[2]}, red, mb.attack_coeff,
                mb.release_coeff, m);
  band_sum_block({{band(0), band(2), band(4)}, {band(1), band(3), band(5)}},
                 {red[0], red[1], red[2]}, mb.band_gain, left, right, m);

  // The mid run is free for reuse, since the input mid has already been pushed to lane 6.
  kernels::mid_block(left, right, w.mid.data(), m);
  multiband_push_all(mb.meter.tap->lane(7), w.mid.data(), m);
  for (std::size_t b = 0; b < kBands; ++b) {
    kernels::offer_run(mb.meter, b, red[b], m);
    kernels::offer_run(mb.meter, 3 + b, w.detector[b].data(), m);
  }
}

}  // namespace

MultibandCompressor::MultibandCompressor() {
  for (CrossoverPair* p : {&input.split_low, &input.split_high, &input.low_allpass,
                           &key.split_low, &key.split_high}) {
    pass_through(*p);
  }
}

void multiband_set_sample_rate(MultibandCompressor& mb, float sample_rate) {
  mb.sample_rate = sample_rate;
  tap_set_sample_rate(mb.meter, sample_rate);
}

// Keeps the mid band from closing up or inverting: with low 200 and high 250 the result is 300,
// with low 200 and high 2000 it stays 2000.
float multiband_high_crossover(float low_freq, float high_freq) { return std::max(high_freq, 1.5f * low_freq); }

void multiband_set(MultibandCompressor& mb, const MultibandSettings& s) {
  const float f_low = s.low_freq;
  const float f_high = multiband_high_crossover(f_low, s.high_freq);
  design_crossover(mb.input.split_low, mb.sample_rate, f_low);
  design_crossover(mb.key.split_low, mb.sample_rate, f_low);
  design_crossover(mb.input.split_high, mb.sample_rate, f_high);
  // Must use the same frequency as split_high, or the low band's phase no longer matches that of
  // the other two. The key tree has no such pair because its bands are only measured, not summed.
  design_crossover(mb.input.low_allpass, mb.sample_rate, f_high);
  design_crossover(mb.key.split_high, mb.sample_rate, f_high);
  const std::array<float, 3> thresholds{s.low_threshold_db, s.mid_threshold_db, s.high_threshold_db};
  const std::array<float, 3> ratios{s.low_ratio, s.mid_ratio, s.high_ratio};
  const std::array<float, 3> gains{s.low_gain_db, s.mid_gain_db, s.high_gain_db};
  for (std::size_t b = 0; b < kBands; ++b) {
    mb.threshold_db[b] = thresholds[b];
    // A ratio below 1 would make the slope negative, and the reductions with it, while the output
    // pass expects exponents at or below zero.
    mb.ratio[b] = std::max(ratios[b], 1.0f);
    // Decibels to a linear factor: -20 dB gives 0.1, 0 dB gives 1.
    mb.band_gain[b] = std::pow(10.0f, gains[b] / 20.0f);
  }
  // The coefficient is the share of the distance to the target that remains after one frame: 10 ms
  // at 48000 Hz gives exp(-1 / 480), about 0.9979.
  mb.attack_coeff = one_pole_coeff(s.attack_ms, mb.sample_rate);
  mb.release_coeff = one_pole_coeff(s.release_ms, mb.sample_rate);
}

void multiband_set_params(MultibandCompressor& mb, const ParamMap& params) {
  multiband_set(mb, read_multiband_settings(params, mb.rows));
}

void multiband_reset(MultibandCompressor& mb) {
  // check_phase is left alone, so the state checks keep following the running frame count across a
  // reset.
  mb.band_reduction_db = {};
  for (CrossoverPair* p : {&mb.input.split_low, &mb.input.split_high, &mb.input.low_allpass,
                           &mb.key.split_low, &mb.key.split_high}) {
    clear_crossover(*p);
  }
}

void multiband_process(MultibandCompressor& mb, std::span<float> left, std::span<float> right,
                       const ProcessContext& context) {
  // Frames past the shorter of the two runs are left untouched.
  const std::size_t n = std::min(left.size(), right.size());
  const bool keyed = sidechain_covers(context, n);
  std::array<float, kBands> peaks{};
  if (n > 0) {
    BlockSettings s{};
    // Slope is the share of the overshoot to remove: ratio 4 gives 0.75, so a level 8 dB over the
    // threshold asks for 6 dB of reduction. Ratio 1 gives 0 and no reduction.
    for (std::size_t b = 0; b < kBands; ++b) s.slope[b] = 1.0f - 1.0f / mb.ratio[b];
    for (std::size_t start = 0; start < n; start += kMultibandChunk) {
      // The last chunk takes what is left: 300 frames run as 128, 128 and 44.
      const std::size_t m = std::min(kMultibandChunk, n - start);
      const float* key_l = keyed ? context.sidechain_left->data() + start : nullptr;
      const float* key_r = keyed ? context.sidechain_right->data() + start : nullptr;
      process_chunk(mb, s, left.data() + start, right.data() + start, key_l, key_r, m, peaks);
    }
  }
  // Runs for an empty block too: the reductions repeat their last values, and the floor keeps the
  // logarithm of a zero peak finite.
  for (std::size_t b = 0; b < kBands; ++b) {
    mb.meter.tap->set_level(b, mb.band_reduction_db[b]);
    mb.meter.tap->set_level(3 + b, 20.0f * std::log10(std::max(peaks[b], kLevelFloor)));
  }
}

}  // namespace brovane
